// The program's life on a kept profile: a sleep and the removal of an
// organization whose server is frozen each end on the screen a fresh sign-in
// shows, without the user restarting. The real program against the development
// server; logind is a stand-in on a bus of the test's own, never the machine's.

#include "e2e/rows.h"

#include "features/messenger/messenger_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "support/await.h"
#include "support/private_session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace std::chrono_literals;
using namespace e2e;

namespace {

constexpr QSize kWindow{1280, 760};

// logind as far as the program listens to it: the manager's PrepareForSleep signal.
class LogindStandIn {
 public:
  explicit LogindStandIn(const QString& address)
      : bus(QDBusConnection::connectToBus(address, QStringLiteral("lifecycle-logind"))) {
    registered = bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.login1"));
  }
  ~LogindStandIn() { QDBusConnection::disconnectFromBus(QStringLiteral("lifecycle-logind")); }

  bool prepareForSleep(bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    return bus.send(signal);
  }

  QDBusConnection bus;
  bool registered = false;
};

// What the home shows of the selected organization: each chat's title and picture,
// in list order, and the user in the top bar.
struct HomeScreen {
  QStringList chats;
  QString user;
  bool operator==(const HomeScreen&) const = default;
};

HomeScreen homeScreen(Program& p) {
  HomeScreen screen;
  auto* messenger = holder<MessengerCubit>();
  if (!messenger || !messenger->state().foundOldestMessage || p.shown(QStringLiteral("noAnswerBanner"))) {
    return screen;
  }
  for (const ChatEntity& chat : messenger->state().chats) {
    screen.chats.append(chat.displayTitle + QStringLiteral(" | ") + chat.avatarUrl.value_or(QString()));
  }
  screen.user = text(p.shown(QStringLiteral("profileName")));
  return screen;
}

std::string describe(const HomeScreen& screen) {
  return ("user " + screen.user + "; chats: " + screen.chats.join(QStringLiteral("; "))).toStdString();
}

// Waits until the home shows what the fresh start showed.
void expectSettlesOn(Program& p, const HomeScreen& fresh, std::chrono::milliseconds timeout) {
  HomeScreen now;
  const bool settled = waitFor([&] { return (now = homeScreen(p)) == fresh; }, timeout);
  EXPECT_TRUE(settled) << "now: " << describe(now) << "\nfresh: " << describe(fresh);
}

// Starts the program and signs in; `fresh` is the home the sign-in ends on.
void startSignedIn(std::optional<Program>& program, HomeScreen& fresh) {
  program.emplace(kWindow);
  program->signIn();
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] {
    fresh = homeScreen(*program);
    return !fresh.chats.isEmpty() && !fresh.user.isEmpty();
  }, 30s));
}

// The newest message of a chat of the list holds these words.
bool listed(const QString& words) {
  auto* messenger = holder<MessengerCubit>();
  if (!messenger) return false;
  for (const ChatEntity& chat : messenger->state().chats) {
    if (chat.lastMessagePreview.contains(words)) return true;
  }
  return false;
}

// A message of Othello's to the signed-in user.
void sendToIago(Program& p, const QString& words) {
  p.server().injectMessage({{"sender", "othello@tavrel.test"},
                            {"type", "private"},
                            {"to", QJsonArray{"iago@tavrel.test"}},
                            {"content", "<p>" + words + "</p>"}});
}

// Requests of that method and path in the server's log from `since` on.
int countRequests(const testing_support::DevServer& server, qsizetype since, const QString& method, const QString& path) {
  const QJsonArray all = server.requests();
  int count = 0;
  for (qsizetype i = since; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    count += r["method"].toString() == method && r["path"].toString() == path;
  }
  return count;
}

struct LifecycleRow {
  const char* start;
  const char* then;
  const char* effect;
  std::function<void(std::optional<Program>&, const HomeScreen&, LogindStandIn&)> run;
};

std::vector<LifecycleRow> lifecycleRows() {
  return {
      {"the home settled, the long poll lost", "a sleep in which the queue expired and a message came, then the wake",
       "the message shows within 10 s",
       [](std::optional<Program>& program, const HomeScreen&, LogindStandIn& logind) {
         Program& p = *program;
         // Every later poll hangs as one on a connection that died in the sleep would.
         p.server().delayPolls(600'000);
         const qsizetype mark = p.mark();
         sendToIago(p, QStringLiteral("before the lid closed"));
         ASSERT_TRUE(waitFor([] { return listed(QStringLiteral("before the lid closed")); }, 10s));
         ASSERT_TRUE(waitFor([&] { return p.requested(mark, QStringLiteral("GET"), QStringLiteral("/api/v1/events")); }, 10s));
         ASSERT_TRUE(logind.prepareForSleep(true));
         p.server().expireAllQueues();
         p.server().delayPolls(0);
         sendToIago(p, QStringLiteral("while the lid was closed"));
         ASSERT_TRUE(logind.prepareForSleep(false));
         EXPECT_TRUE(waitFor([] { return listed(QStringLiteral("while the lid was closed")); }, 10s));
       }},
      {"a second organization, its server frozen", "Delete organization on its tile",
       "its connection stops before its key goes: no registration or poll reaches it afterwards",
       [](std::optional<Program>& program, const HomeScreen& fresh, LogindStandIn&) {
         Program& p = *program;
         const auto second = p.startServer();
         const QString link = QStringLiteral("https://127.0.0.1:%1").arg(second->port());
         ASSERT_NO_FATAL_FAILURE(addSecondOrganization(p, link));
         auto* organizations = holder<OrganizationsCubit>();
         ASSERT_TRUE(waitFor([&] { return organizations->state().organizations.size() == 2; }, 10s));
         // Nothing went to the new server unsigned before the sign-in.
         QStringList unsigned_;
         for (const QJsonValue& r : second->requests()) {
           const QString path = r["path"].toString();
           if (path.startsWith("/api/v1/users") && r["user_id"].isNull()) unsigned_.append(r["method"].toString() + " " + path);
         }
         EXPECT_TRUE(unsigned_.isEmpty()) << unsigned_.join(", ").toStdString();
         qint64 first = -1, added = -1;
         for (const auto& organization : organizations->state().organizations) {
           (organization.baseUrl == link ? added : first) = organization.id;
         }
         ASSERT_TRUE(p.click(QStringLiteral("organizationItem_%1").arg(first)));
         // The rows before may have moved chats: the screen of this organization as it is now.
         HomeScreen shown;
         ASSERT_TRUE(waitFor([&] {
           shown = homeScreen(p);
           return shown.chats.size() == fresh.chats.size() && shown.user == fresh.user;
         }, 30s));
         const qsizetype mark = second->requests().size();
         second->pause();
         ASSERT_TRUE(p.click(QStringLiteral("organizationItem_%1").arg(added), Qt::RightButton));
         ASSERT_TRUE(p.click("deleteOrganizationButton"));
         EXPECT_TRUE(waitFor([&] { return organizations->state().organizations.size() == 1; }, 20s));
         // Long enough for a repair to have tried the removed one again.
         QTest::qWait(4000);
         second->resume();
         QTest::qWait(2000);
         EXPECT_EQ(countRequests(*second, mark, "POST", "/api/v1/register"), 0);
         EXPECT_EQ(countRequests(*second, mark, "GET", "/api/v1/events"), 0);
         expectSettlesOn(p, shown, 10s);
       }},
  };
}

}  // namespace

static void walkLifecycle() {
  // logind's stand-in lives on a system bus of the test's own.
  testing_support::PrivateSession systemBus;
  ASSERT_FALSE(systemBus.address().isEmpty()) << "no private bus";
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address().toUtf8());
  LogindStandIn logind(systemBus.address());
  ASSERT_TRUE(logind.registered);

  std::optional<Program> program;
  HomeScreen fresh;
  ASSERT_NO_FATAL_FAILURE(startSignedIn(program, fresh));
  for (const LifecycleRow& row : lifecycleRows()) {
    SCOPED_TRACE(std::string(row.start) + " → " + row.then + " → " + row.effect);
    QElapsedTimer timer;
    timer.start();
    row.run(program, fresh, logind);
    std::printf("[ ROW %.1fs ] %s → %s\n", timer.elapsed() / 1000.0, row.start, row.then);
    std::fflush(stdout);
  }
}

TEST(Lifecycle, ASleepAndARemovalOnAFrozenServerEndOnTheFreshScreen) { walkLifecycle(); }
