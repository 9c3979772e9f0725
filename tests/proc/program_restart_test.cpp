// The real program started again on the profile a sign-in left: with its
// server down or silent it keeps running and says why; with its server up it
// shows what the sign-in showed. Each start is a process of its own, read over
// the accessibility bus.

#include "support/program_process.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using testing_support::childNames;
using testing_support::describeScreen;
using testing_support::englishText;
using testing_support::findNode;
using testing_support::ProgramProcess;
using testing_support::Screen;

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

// A start while the selected organization's server refuses connections or
// accepts them and never answers: the program is still running 10 s after each
// start, shows why, and closes cleanly.
TEST(ProgramOnKeptProfile, StartsWithTheServerDownOrSilentKeepRunningAndSayWhy) {
  ProgramProcess program;
  ASSERT_TRUE(program.start());
  program.signIn(QStringLiteral("iago@tavrel.test"));
  ASSERT_TRUE(program.quit()) << program.output().toStdString();

  const struct {
    const char* name;
    std::function<void(testing_support::DevServer&)> makeOffline;
  } cases[] = {
      {"connections refused", [](testing_support::DevServer& s) { s.stop(); }},
      {"connections accepted, never answered", [](testing_support::DevServer& s) {
         s.restart();
         s.pause();
       }},
  };
  const int starts = programStarts();
  for (const auto& offline : cases) {
    offline.makeOffline(program.server());
    for (int run = 1; run <= starts; ++run) {
      SCOPED_TRACE(std::string(offline.name) + ", start " + std::to_string(run) + " of " + std::to_string(starts));
      QElapsedTimer sinceStart;
      sinceStart.start();
      ASSERT_TRUE(program.start());
      // A silent server is given up within 15 s of the start.
      const Screen screen = program.readUntil(saysWhyOffline, 20s);
      EXPECT_TRUE(saysWhyOffline(screen)) << describeScreen(screen);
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
