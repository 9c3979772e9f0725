// The real program started again on the profile a sign-in left: with its
// server down, silent, out of reach or its name unresolvable it keeps running
// and says why; with its server up it shows what the sign-in showed. Each start
// is a process of its own, read over the accessibility bus.

#include "support/await.h"
#include "support/program_process.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using testing_support::childNames;
using testing_support::describeScreen;
using testing_support::englishText;
using testing_support::findNode;
using testing_support::ProgramProcess;
using testing_support::Screen;
using testing_support::waitUntil;

namespace {

// Starts per case; TAVREL_PROGRAM_STARTS asks for more (a full check runs 20).
int programStarts() {
  bool ok = false;
  const int starts = qEnvironmentVariableIntValue("TAVREL_PROGRAM_STARTS", &ok);
  return ok && starts > 0 ? starts : 3;
}

// The home says why it has no chats: the connection's state or the server's
// silence, in the organization's tile or above the list, with a way to ask again.
bool saysWhyOffline(const Screen& screen) {
  const QStringList reasons{englishText(QStringLiteral("organizations.connection.waitingForNetwork")),
                            englishText(QStringLiteral("organizations.connection.refused")),
                            englishText(QStringLiteral("auth.linkUnreachable")),
                            englishText(QStringLiteral("organizations.connection.notConnected")).section('{', 0, 0)};
  bool reason = false;
  for (const auto& node : screen) {
    for (const QString& why : reasons) reason = reason || node.name.contains(why) || node.text.contains(why);
  }
  return reason && findNode(screen, QStringLiteral("push button"), englishText(QStringLiteral("messengerView.retry")));
}

QStringList chatRows(const Screen& screen) {
  return childNames(screen, QStringLiteral("list"), englishText(QStringLiteral("accessibility.chatList")));
}

// The chats listed once two reads in a row agree (the list after a sign-in may still be filling).
QStringList settledChatRows(ProgramProcess& program) {
  QStringList rows;
  const Screen screen = program.readUntil([&](const Screen& s) {
    const QStringList now = chatRows(s);
    const bool settled = !now.isEmpty() && now == rows;
    rows = now;
    return settled;
  }, 20s);
  EXPECT_FALSE(rows.isEmpty()) << describeScreen(screen);
  return rows;
}


}  // namespace

// Whether any text shown says a connection was refused.
bool saysRefused(const Screen& screen) {
  for (const auto& node : screen) {
    if (node.name.contains(QLatin1String("refused"), Qt::CaseInsensitive) ||
        node.text.contains(QLatin1String("refused"), Qt::CaseInsensitive)) {
      return true;
    }
  }
  return false;
}

// A start while the selected organization's server refuses connections, accepts
// them and never answers, cannot be reached (no route) or has a name that does not
// resolve: the program is still running 10 s after each start, shows why, and
// closes cleanly. Without a network the program runs in a namespace of its own,
// so nothing it sends leaves the machine.
TEST(ProgramOnKeptProfile, StartsWithTheServerDownOrSilentKeepRunningAndSayWhy) {
  ProgramProcess program;
  ASSERT_TRUE(program.start());
  program.signIn(QStringLiteral("iago@tavrel.test"));
  ASSERT_TRUE(program.quit()) << program.output().toStdString();

  using Network = ProgramProcess::Network;
  const struct {
    const char* name;
    Network network;
    std::function<void(ProgramProcess&)> makeOffline;
    // The reason shown must not say the server refused the connection.
    bool refusalIsNoReason;
  } cases[] = {
      {"connections refused", Network::loopback, [](ProgramProcess& p) { p.server().stop(); }, false},
      {"connections accepted, never answered", Network::loopback,
       [](ProgramProcess& p) {
         p.server().restart();
         p.server().pause();
       },
       false},
      {"no route to the server", Network::none, [](ProgramProcess& p) { p.server().resume(); }, true},
      {"the server's name does not resolve", Network::none,
       [](ProgramProcess& p) {
         const QString unresolvable = QStringLiteral("https://tavrel-devserver.invalid:%1").arg(p.server().port());
         ASSERT_TRUE(p.moveOrganization(p.link(), unresolvable));
       },
       true},
  };
  const int starts = programStarts();
  for (const auto& offline : cases) {
    SCOPED_TRACE(offline.name);
    offline.makeOffline(program);
    if (::testing::Test::HasFatalFailure()) return;
    for (int run = 1; run <= starts; ++run) {
      SCOPED_TRACE("start " + std::to_string(run) + " of " + std::to_string(starts));
      QElapsedTimer sinceStart;
      sinceStart.start();
      ASSERT_TRUE(program.start(offline.network));
      // A silent server is given up within 15 s of the start.
      const Screen screen = program.readUntil(saysWhyOffline, 20s);
      EXPECT_TRUE(saysWhyOffline(screen)) << describeScreen(screen);
      if (offline.refusalIsNoReason) EXPECT_FALSE(saysRefused(screen)) << describeScreen(screen);
      const auto untilTen = std::max<qint64>(0, 10'000 - sinceStart.elapsed());
      ASSERT_FALSE(program.endsWithin(std::chrono::milliseconds(untilTen)))
          << "the program ended " << sinceStart.elapsed() << " ms after its start\n"
          << program.output().toStdString();
      ASSERT_TRUE(program.quit()) << program.output().toStdString();
    }
  }
}

// A restart with the server up shows the chats the sign-in showed: every
// direct chat named after its partner, never after the signed-in user, and the
// user in the top bar. Othello's partners have lower ids than his own.
TEST(ProgramOnKeptProfile, ARestartListsTheChatsTheSignInListed) {
  ProgramProcess program;
  const auto user = program.server().user(QStringLiteral("othello@tavrel.test"));
  ASSERT_TRUE(program.start());
  program.signIn(user.email);
  const QStringList fresh = settledChatRows(program);
  ASSERT_FALSE(fresh.isEmpty());
  Screen screen = program.read();
  ASSERT_TRUE(findNode(screen, QStringLiteral("push button"), user.fullName)) << describeScreen(screen);
  for (const QString& row : fresh) EXPECT_FALSE(row.startsWith(user.fullName + QLatin1Char('.'))) << row.toStdString();
  ASSERT_TRUE(program.quit()) << program.output().toStdString();

  ASSERT_TRUE(program.start());
  screen = program.readUntil([&](const Screen& s) {
    return chatRows(s) == fresh && findNode(s, QStringLiteral("push button"), user.fullName);
  }, 30s);
  EXPECT_EQ(chatRows(screen).join('\n').toStdString(), fresh.join('\n').toStdString());
  EXPECT_TRUE(findNode(screen, QStringLiteral("push button"), user.fullName)) << describeScreen(screen);
  for (const QString& row : chatRows(screen)) {
    EXPECT_FALSE(row.startsWith(user.fullName + QLatin1Char('.'))) << "named after the user: " << row.toStdString();
  }
  EXPECT_TRUE(program.quit()) << program.output().toStdString();
}

// A restart with the keyring locked, then the keyring unlocked: the home lists
// the chats the sign-in listed, without another restart.
TEST(ProgramOnKeptProfile, ARestartWithTheKeyringLockedLoadsTheHomeOnceItIsUnlocked) {
  ProgramProcess program;
  ASSERT_TRUE(program.start());
  program.signIn(QStringLiteral("iago@tavrel.test"));
  const QStringList fresh = settledChatRows(program);
  ASSERT_FALSE(fresh.isEmpty());
  ASSERT_TRUE(program.quit()) << program.output().toStdString();

  ASSERT_TRUE(program.lockKeyring());
  ASSERT_TRUE(program.start());
  // The home is up, waiting for the keyring.
  const QString chats = englishText(QStringLiteral("accessibility.chatList"));
  Screen screen = program.readUntil([&](const Screen& s) { return findNode(s, QStringLiteral("list"), chats); }, 15s);
  ASSERT_TRUE(findNode(screen, QStringLiteral("list"), chats)) << describeScreen(screen);

  ASSERT_TRUE(program.unlockKeyring());
  screen = program.readUntil([&](const Screen& s) { return chatRows(s) == fresh; }, 30s);
  EXPECT_EQ(chatRows(screen).join('\n').toStdString(), fresh.join('\n').toStdString()) << describeScreen(screen);
  EXPECT_TRUE(program.quit()) << program.output().toStdString();
}

namespace {

int activePolls(const testing_support::DevServer& server) {
  int polls = 0;
  for (const auto& queue : server.queues()) polls += queue.toObject()[QStringLiteral("active_polls")].toInt();
  return polls;
}

}  // namespace

// Closing the window while the event connection's long poll is outstanding and the
// history's first page is held by the server: the program ends with 0 well before
// the held answer would come, and the server's queue was deleted, not left behind.
TEST(ProgramOnKeptProfile, ClosingWhileRequestsAreInFlightEndsThemAndDeletesTheQueue) {
  ProgramProcess program;
  ASSERT_TRUE(program.start());
  program.signIn(QStringLiteral("iago@tavrel.test"));
  ASSERT_TRUE(program.quit()) << program.output().toStdString();

  auto& server = program.server();
  server.clearRequests();
  server.delayPath(QStringLiteral("/api/v1/messages"), 120'000);
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(waitUntil([&] {
    bool asked = false;
    for (const auto& request : server.requests()) {
      asked = asked || request.toObject()[QStringLiteral("path")].toString() == QLatin1String("/api/v1/messages");
    }
    return asked && activePolls(server) == 1;
  }, 30s)) << "no held request and long poll at once\n" << program.output().toStdString();

  QElapsedTimer closing;
  closing.start();
  ASSERT_TRUE(program.quit()) << program.output().toStdString();
  // The held answer is two minutes away; the bounded waits of the end are a few seconds.
  EXPECT_LT(closing.elapsed(), 20'000);
  EXPECT_TRUE(server.queues().isEmpty()) << QJsonDocument(server.queues()).toJson().toStdString();
  server.delayPath(QStringLiteral("/api/v1/messages"), 0);
}
