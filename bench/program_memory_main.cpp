// Memory of the real program signed in to three development servers over https
// holding 5,000 generated chats in all, read from /proc once the selected
// organization's history has loaded, and again after five conversations were
// opened one after another and the last closed: the program's own memory
// (anonymous pages and its JS heap, which no other process changes; the figure
// judged) beside resident (RSS), proportional (PSS) and unique (USS) sizes, and
// the largest mappings. USS is no verdict: it counts a shared library's pages as
// the program's whenever no other process maps them, so it moves with what else
// runs on the machine. The program runs as the
// start-up benchmark launches it (the host's own start with a watcher, which
// opens the conversations when told).
//
// The profile is made the way a returning user has it: the organizations in the
// program's database, their keys in the Secret Service and the first one selected,
// written by this program's own `--seed` run through the application's stores.
// Needs a display (Xvfb) and a session bus with an unlocked Secret Service, as
// scripts/bench provides.

#include "core/dependency_injection/container.h"
#include "core/dependency_injection/core_module.h"
#include "core/preferences/preference_store.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "services/token_storage/token_storage.h"
#include "startup/startup.h"

#include "fixtures/generated_organizations.h"
#include "fixtures/process_memory.h"
#include "fixtures/program_profile.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrlQuery>

#include <cstdio>
#include <vector>
#include "support/test_paths.h"

using generated_organizations::Server;
using generated_organizations::waitFor;

namespace {

constexpr int kOrganizations = 3;
constexpr int kChatsInAll = 5000;

// `--seed URL EMAIL KEY ...`: stores the organizations and their keys as signing in
// does and selects the first, then ends.
int seed(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));  // the program's folders
  QGuiApplication app(argc, argv);
  int status = -1;
  auto run = [&]() -> QCoro::Task<> {
    try {
      auto init = ensureDependenciesInitialized(std::make_shared<CoreModule>());
      co_await std::move(init);
      Container& c = Container::instance();
      std::optional<OrganizationEntity> first;
      for (int i = 2; i + 2 < argc; i += 3) {
        const QString baseUrl = QString::fromUtf8(argv[i]);
        auto add = c.get<AddOrganizationUseCase>()->call(OrganizationRequestEntity{"Bench", "", baseUrl, {}});
        const OrganizationEntity organization = co_await std::move(add);
        if (!first) first = organization;
        auto save = c.get<TokenStorage>()->saveToken(baseUrl, QString::fromUtf8(argv[i + 1]), QString::fromUtf8(argv[i + 2]));
        co_await std::move(save);
      }
      auto preferences = c.get<PreferenceStore>();
      preferences->setString(QStringLiteral("baseUrl"), first->baseUrl);
      preferences->setInt(QStringLiteral("selectedOrganizationId"), first->id);
      status = preferences->sync() ? 0 : 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "seed: %s\n", e.what());
      status = 1;
    }
  };
  auto task = run();
  if (!waitFor([&] { return status >= 0; }, 60'000)) return 1;
  // The stores are written; the container goes down with the process.
  std::fflush(stdout);
  std::quick_exit(status);
}

// GET /api/v1/messages requests the selected server has answered.
int messagesRequests(const Server& server) {
  const QJsonDocument log = QJsonDocument::fromJson(
      generated_organizations::request(QStringLiteral("GET"), server.baseUrl + QStringLiteral("/devserver/requests")));
  int count = 0;
  for (const QJsonValue& request : log[QStringLiteral("requests")].toArray()) {
    if (request[QStringLiteral("method")] == QLatin1String("GET") &&
        request[QStringLiteral("path")] == QLatin1String("/api/v1/messages")) {
      ++count;
    }
  }
  return count;
}

// The resident sizes of the program's own child processes, if it started any.
double childrenRssMb(qint64 pid) {
  double mb = 0;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    const QByteArray stat = process_memory::readProc(entry, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() > 1 && fields[1].toLongLong() == pid) mb += process_memory::figures(entry).rssMb;
  }
  return mb;
}

// With TAVREL_MEMORY_SMAPS_DIR set, the program's whole smaps at that point goes to
// `<dir>/<name>.smaps`, for a look by mapping.
void keepSmaps(const QString& pid, const QString& name) {
  const QString dir = qEnvironmentVariable("TAVREL_MEMORY_SMAPS_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".smaps"));
  if (file.open(QIODevice::WriteOnly)) file.write(process_memory::readProc(pid, "smaps"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--seed") return seed(argc, argv);
  if (!program_profile::hasDisplayAndBus("program_memory")) return 2;
  QCoreApplication app(argc, argv);
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../tavrel_program_startup");

  program_profile::TrustedServers servers;
  if (!servers.start(kOrganizations, kChatsInAll)) return 1;
  // A fresh profile of the program's own.
  const QProcessEnvironment environment = servers.environment(servers.path(QStringLiteral("profile")));
  if (!servers.seed(QCoreApplication::applicationFilePath(), environment)) {
    std::fprintf(stderr, "program_memory: the profile was not made\n");
    return 1;
  }

  QProcess running;
  running.setProcessEnvironment(environment);
  running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer clock;
  clock.start();
  running.start(program, {QStringLiteral("--launch"), QStringLiteral("--stay")});
  if (!running.waitForStarted(10'000)) {
    std::fprintf(stderr, "program_memory: %s did not start\n", qPrintable(program));
    return 1;
  }
  const qint64 pid = running.processId();
  const QString pidText = QString::number(pid);

  // The history walk: the first page, then older pages until the oldest message. It is
  // over when no page has been asked for a while.
  int requests = 0;
  qint64 lastChange = 0;
  const bool loaded = waitFor(
      [&] {
        if (running.state() != QProcess::Running) return true;
        const int now = messagesRequests(servers.servers().front());
        if (now != requests) {
          requests = now;
          lastChange = clock.elapsed();
        }
        return requests >= 2 && clock.elapsed() - lastChange > 5'000;
      },
      300'000);
  if (!loaded || running.state() != QProcess::Running) {
    std::fprintf(stderr, "program_memory: the history did not load (%d message requests)\n", requests);
    running.kill();
    running.waitForFinished(5'000);
    return 1;
  }
  const qint64 loadMs = lastChange;
  // As the home harness: let the list draw and the other organizations' connections settle.
  waitFor([] { return false; }, 3'000);
  const process_memory::Figures steady = process_memory::figures(pidText);
  const process_memory::Own steadyOwn = process_memory::ownMemory(pidText);
  std::printf("program_memory: organizations=%d chats_generated=%d message_requests=%d history_ms=%lld own_mb=%.1f "
              "rss_mb=%.1f pss_mb=%.1f uss_mb=%.1f anon_mb=%.1f file_mb=%.1f peak_rss_mb=%.1f threads=%ld "
              "children_rss_mb=%.1f\n",
              kOrganizations, kChatsInAll, requests, static_cast<long long>(loadMs), steadyOwn.mb, steady.rssMb,
              steady.pssMb, steady.ussMb, steady.anonMb, steady.fileMb, steady.peakRssMb, steady.threads,
              childrenRssMb(pid));
  std::printf("program_memory_own_by_kind: %s\n", qPrintable(steadyOwn.byKind));
  std::printf("program_memory_largest: %s\n", qPrintable(process_memory::largestMappings(pidText, 12)));
  std::printf("program_memory_pss_by_kind: %s\n", qPrintable(process_memory::proportionalByKind(pidText)));
  keepSmaps(pidText, QStringLiteral("listed"));
  std::fflush(stdout);

  // Five conversations, one after another; the last is closed.
  constexpr int kConversations = 5;
  running.write(QByteArray("open ") + QByteArray::number(kConversations) + '\n');
  QByteArray output;
  const bool walked = waitFor(
      [&] {
        output += running.readAllStandardOutput();
        return output.contains("program_conversations:") || running.state() != QProcess::Running;
      },
      180'000);
  if (!walked || !output.contains("program_conversations: opened=5")) {
    std::fprintf(stderr, "program_memory: the conversations did not open: %s\n", output.constData());
    running.kill();
    running.waitForFinished(5'000);
    return 1;
  }
  // As after the history: the closed conversation's pages go and its memory is released.
  waitFor([] { return false; }, 3'000);
  const process_memory::Figures walked5 = process_memory::figures(pidText);
  const process_memory::Own walked5Own = process_memory::ownMemory(pidText);
  std::printf("program_memory_conversations: conversations=%d own_mb=%.1f rss_mb=%.1f pss_mb=%.1f uss_mb=%.1f "
              "anon_mb=%.1f file_mb=%.1f peak_rss_mb=%.1f gl_libraries_pss_mb=%.1f goal_own_mb=100\n",
              kConversations, walked5Own.mb, walked5.rssMb, walked5.pssMb, walked5.ussMb, walked5.anonMb,
              walked5.fileMb, walked5.peakRssMb, process_memory::glLibrariesPssMb(pidText));
  std::printf("program_memory_conversations_own_by_kind: %s\n", qPrintable(walked5Own.byKind));
  std::printf("program_memory_conversations_largest: %s\n",
              qPrintable(process_memory::largestMappings(pidText, 12)));
  std::printf("program_memory_conversations_pss_by_kind: %s\n",
              qPrintable(process_memory::proportionalByKind(pidText)));
  keepSmaps(pidText, QStringLiteral("conversations"));
  std::fflush(stdout);
  running.terminate();
  if (!running.waitForFinished(10'000)) {
    running.kill();
    running.waitForFinished(5'000);
  }
  return 0;
}
