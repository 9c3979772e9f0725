// Resident memory of the application signed in to three development-server
// organizations holding 5,000 generated chats in all, measured once the
// selected organization's history has loaded and the home lists its chats.
// The application starts as the program does, on stores in a temporary folder.

#include "core/config/theme/app_fonts.h"
#include "core/config/update_host.h"
#include "startup/dependencies/configure_dependencies.h"
#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "core/qml/tavrel_qml.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/messenger/messenger_cubit.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"
#include "services/token_storage/token_storage.h"
#include "startup/startup.h"

#include "support/test_core_module.h"

#include "fixtures/generated_organizations.h"
#include "fixtures/process_memory.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>
#include "support/test_paths.h"

using generated_organizations::Server;
using generated_organizations::waitFor;

namespace {

constexpr int kOrganizations = 3;
constexpr int kChatsInAll = 5000;

// A field of /proc/self/status in kilobytes; -1 when missing.
long statusKilobytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLong();
  }
  return -1;
}

long residentKilobytes() { return statusKilobytes("VmRSS"); }

// The main thread's CPU time, in seconds.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Resident memory at a step: in all, the heap and other anonymous pages, and mapped files (libraries, fonts).
void reportStep(const char* step) {
  const struct mallinfo2 heap = mallinfo2();
  std::printf(
      "home_memory_step: %s rss_mb=%.1f anon_mb=%.1f file_mb=%.1f heap_in_use_mb=%.1f heap_free_mb=%.1f "
      "heap_mmapped_mb=%.1f threads=%ld\n",
      step, residentKilobytes() / 1024.0, statusKilobytes("RssAnon") / 1024.0, statusKilobytes("RssFile") / 1024.0,
      heap.uordblks / 1048576.0, heap.fordblks / 1048576.0, heap.hblkhd / 1048576.0, statusKilobytes("Threads"));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("TavrelBench"));
  QCoreApplication::setApplicationName(QStringLiteral("TavrelBench"));
  reportStep("application");

  std::vector<Server> servers;
  for (int i = 0; i < kOrganizations; ++i) {
    servers.push_back(generated_organizations::startServer(testing_support::devserverPath(),
                                                           testing_support::devserverFixture(), i,
                                                           generated_organizations::share(kChatsInAll, kOrganizations, i)));
  }

  // The update check stays on loopback too.
  UpdateHost::setBaseUrl(servers.front().baseUrl);

  QTemporaryDir stores;
  auto view = std::make_unique<QQuickView>();
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(1280, 800);
  registerTavrelQmlTypes();
  loadAppFonts();
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  reportStep("types_and_fonts");

  StartupSteps steps = StartupSteps::forView(view.get());
  steps.initWindowManager = []() -> QCoro::Task<> { co_return; };
  // The program's start, on temporary stores, with the three organizations signed in.
  steps.ensureDependenciesInitialized = [&]() -> QCoro::Task<> {
    auto core = std::make_shared<testing_support::TestCoreModule>(stores.path());
    auto configure = ensureDependenciesInitialized(core);
    co_await std::move(configure);
    Container& c = Container::instance();
    std::optional<qint64> first;
    for (const Server& server : servers) {
      auto add = c.get<AddOrganizationUseCase>()->call(OrganizationRequestEntity{"Bench", "", server.baseUrl, {}});
      const OrganizationEntity organization = co_await std::move(add);
      if (!first) first = organization.id;
      auto save = c.get<TokenStorage>()->saveToken(server.baseUrl, server.email, server.apiKey);
      co_await std::move(save);
    }
    c.get<PreferenceStore>()->setInt(QStringLiteral("selectedOrganizationId"), *first);
  };
  bool started = false;
  auto run = [&]() -> QCoro::Task<> {
    auto start = Main::startApp(steps);
    co_await std::move(start);
    started = true;
  };
  auto running = run();
  if (!waitFor([&] { return started; }, 60'000)) {
    std::fprintf(stderr, "the application did not start\n");
    return 1;
  }
  view->show();
  reportStep("started");

  // The history loads end when the oldest message has been found.
  QElapsedTimer clock;
  clock.start();
  const double cpuAtLoad = threadCpuSeconds();
  const bool loaded = waitFor(
      [&] {
        auto& c = Container::instance();
        if (!c.isRegistered<MessengerCubit>()) return false;
        const auto& s = c.get<MessengerCubit>()->state();
        return s.foundOldestMessage && !s.chats.isEmpty();
      },
      300'000);
  if (!loaded) {
    std::fprintf(stderr, "the history did not finish loading\n");
    return 1;
  }
  const qint64 loadMs = clock.elapsed();
  reportStep("history_loaded");
  // The memory the loads freed goes back when the walk ends and after each event
  // queue registered later: measured once every organization's queue is registered.
  const bool registered = waitFor(
      [] {
        auto& c = Container::instance();
        if (!c.isRegistered<MultiPollingService>()) return false;
        const auto connections = c.get<MultiPollingService>()->connections();
        if (connections.size() < kOrganizations) return false;
        for (const auto& connection : connections) {
          if (!connection->queueId()) return false;
        }
        return true;
      },
      120'000);
  if (!registered) std::fprintf(stderr, "home_memory: not every event queue registered\n");
  reportStep("registered");
  // Let the list draw, and the last release end.
  waitFor([] { return false; }, 3'000);
  waitFor([] { return !MessengerCubit::releasingFreedMemory(); }, 60'000);
  reportStep("steady");
  if (const QByteArray dump = qgetenv("TAVREL_BENCH_DUMP"); !dump.isEmpty()) {
    QFile smaps(QString::fromUtf8(dump + ".smaps"));
    if (smaps.open(QIODevice::WriteOnly)) smaps.write(process_memory::readProc(QStringLiteral("self"), "smaps"));
    if (FILE* f = std::fopen((dump + ".malloc").constData(), "w")) {
      malloc_info(0, f);
      std::fclose(f);
    }
  }
  const auto& state = Container::instance().get<MessengerCubit>()->state();
  // Steady: once the loads settled. Peak: the most the process ever held (the history's pages included).
  const process_memory::Figures steady = process_memory::figures(QStringLiteral("self"));
  const double steadyMb = steady.rssMb;
  const double peakMb = steady.peakRssMb;
  const process_memory::Own own = process_memory::ownMemory(QStringLiteral("self"));
  std::printf("home_memory: organizations=%d chats_generated=%d chats_listed=%lld messages_loaded=%lld "
              "history_ms=%lld main_thread_cpu_ms=%.0f own_mb=%.1f rss_mb=%.1f pss_mb=%.1f uss_mb=%.1f "
              "peak_rss_mb=%.1f peak_to_steady=%.2f goal_rss_mb=100 goal_peak_to_steady=1.25 releases=%d\n",
              kOrganizations, kChatsInAll, static_cast<long long>(state.chats.size()),
              static_cast<long long>(state.messages.size()), static_cast<long long>(loadMs),
              (threadCpuSeconds() - cpuAtLoad) * 1e3, own.mb, steadyMb, steady.pssMb, steady.ussMb, peakMb,
              peakMb / steadyMb, MessengerCubit::freedMemoryReleases());
  std::printf("home_memory_own_by_kind: %s\n", qPrintable(own.byKind));
  std::printf("home_memory_largest: %s\n", qPrintable(process_memory::largestMappings(QStringLiteral("self"), 12)));
  std::fflush(stdout);
  // The container and the view go down with the process.
  std::quick_exit(0);
}
