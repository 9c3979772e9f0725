// The real program started again on the profile a sign-in left: with its
// server down, silent, out of reach or its name unresolvable it keeps running
// and says why; with its server up it shows what the sign-in showed; once the
// server, the keyring or the Secret Service is back it shows that again without
// a restart. Each start is a process of its own, read over the accessibility bus.

#include "support/await.h"
#include "support/program_process.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sqlite3.h>
#include <unistd.h>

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

// Whether any node's name or text holds these words.
bool showsWords(const Screen& screen, const QString& words) {
  for (const auto& node : screen) {
    if (node.name.contains(words) || node.text.contains(words)) return true;
  }
  return false;
}

// The home as a fresh start shows it: these chats, the user in the top bar, and
// nothing saying the server does not answer.
bool showsFreshHome(const Screen& screen, const QStringList& fresh, const QString& user) {
  return chatRows(screen) == fresh && findNode(screen, QStringLiteral("push button"), user) &&
         !showsWords(screen, englishText(QStringLiteral("auth.linkUnreachable")));
}

// Requests of that method and path in the server's log from `since` on.
int requestsSince(const testing_support::DevServer& server, qsizetype since, const QString& method, const QString& path) {
  const QJsonArray all = server.requests();
  int count = 0;
  for (qsizetype i = since; i < all.size(); ++i) {
    const QJsonObject r = all[i].toObject();
    count += r[QStringLiteral("method")].toString() == method && r[QStringLiteral("path")].toString() == path;
  }
  return count;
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

// A kept profile: signs in as `email`, waits for the chats and quits. The chats listed, or none on a failure.
QStringList keptProfile(ProgramProcess& program, const QString& email) {
  if (!program.start()) {
    ADD_FAILURE() << "the program did not start";
    return {};
  }
  program.signIn(email);
  const QStringList rows = settledChatRows(program);
  if (!program.quit()) {
    ADD_FAILURE() << program.output().toStdString();
    return {};
  }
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
      if (offline.refusalIsNoReason) {
        EXPECT_FALSE(saysRefused(screen)) << describeScreen(screen);
      }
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
  const QStringList fresh = keptProfile(program, QStringLiteral("iago@tavrel.test"));
  ASSERT_FALSE(fresh.isEmpty());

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

// A restart with no Secret Service on the session bus: the home says the keyring
// cannot be read. Once the service appears the home loads by itself: the server is
// asked for the messages, the chats and the user show as after the sign-in, and
// nothing says the server does not answer.
TEST(ProgramOnKeptProfile, ARestartWithoutASecretServiceLoadsTheHomeOnceItAppears) {
  ProgramProcess program;
  const auto user = program.server().user(QStringLiteral("iago@tavrel.test"));
  const QStringList fresh = keptProfile(program, user.email);
  ASSERT_FALSE(fresh.isEmpty());

  program.session().stopKeyring();
  ASSERT_FALSE(program.session().keyringRunning());
  ASSERT_TRUE(program.start());
  const QString locked = englishText(QStringLiteral("localData.keyringLocked"));
  Screen screen = program.readUntil([&](const Screen& s) { return showsWords(s, locked); }, 20s);
  ASSERT_TRUE(showsWords(screen, locked)) << describeScreen(screen);
  EXPECT_TRUE(chatRows(screen).isEmpty()) << describeScreen(screen);

  const qsizetype mark = program.server().requests().size();
  ASSERT_TRUE(program.session().startKeyring());
  screen = program.readUntil([&](const Screen& s) { return showsFreshHome(s, fresh, user.fullName); }, 60s);
  EXPECT_TRUE(showsFreshHome(screen, fresh, user.fullName)) << describeScreen(screen);
  EXPECT_FALSE(showsWords(screen, locked)) << describeScreen(screen);
  EXPECT_GT(requestsSince(program.server(), mark, QStringLiteral("GET"), QStringLiteral("/api/v1/messages")), 0);
  EXPECT_TRUE(program.quit()) << program.output().toStdString();
}

// A restart while the server refuses connections, then while it accepts them and
// never answers: the home says why, and once the server is back it shows what the
// sign-in showed, by itself after a refusal and at the latest on Retry after
// silence, having asked for the messages again.
TEST(ProgramOnKeptProfile, ARestartWithTheServerDownOrSilentLoadsTheHomeOnceItIsBack) {
  ProgramProcess program;
  const auto user = program.server().user(QStringLiteral("iago@tavrel.test"));
  const QStringList fresh = keptProfile(program, user.email);
  ASSERT_FALSE(fresh.isEmpty());

  const struct {
    const char* name;
    std::function<void(ProgramProcess&)> makeOffline;
    std::function<void(ProgramProcess&)> bringBack;
    // Retry is pressed when the home still says why once the server is back.
    bool retry;
  } cases[] = {
      {"connections refused", [](ProgramProcess& p) { p.server().stop(); },
       [](ProgramProcess& p) { p.server().restart(); }, false},
      {"connections accepted, never answered",
       [](ProgramProcess& p) {
         p.server().restart();
         p.server().pause();
       },
       [](ProgramProcess& p) { p.server().resume(); }, true},
  };
  for (const auto& offline : cases) {
    SCOPED_TRACE(offline.name);
    offline.makeOffline(program);
    ASSERT_TRUE(program.start());
    Screen screen = program.readUntil(saysWhyOffline, 20s);
    ASSERT_TRUE(saysWhyOffline(screen)) << describeScreen(screen);

    offline.bringBack(program);
    if (offline.retry) {
      // The program may have seen the server back already and be loading.
      screen = program.read();
      if (findNode(screen, QStringLiteral("push button"), englishText(QStringLiteral("messengerView.retry")))) {
        program.press(QStringLiteral("push button"), englishText(QStringLiteral("messengerView.retry")));
      }
    }
    screen = program.readUntil([&](const Screen& s) { return showsFreshHome(s, fresh, user.fullName); }, 60s);
    EXPECT_TRUE(showsFreshHome(screen, fresh, user.fullName)) << describeScreen(screen);
    // The server's log starts with its restart above.
    EXPECT_GT(requestsSince(program.server(), 0, QStringLiteral("GET"), QStringLiteral("/api/v1/messages")), 0);
    ASSERT_TRUE(program.quit()) << program.output().toStdString();
  }
}

// A restart without a network says why; once the network comes the home shows what
// the sign-in showed, by itself. The network lost while the program runs and back
// again: a message sent meanwhile shows, and nothing says the server does not answer.
TEST(ProgramOnKeptProfile, ARestartWithoutANetworkAndANetworkLostAndBackEndOnTheCurrentHome) {
  // Entering the program's network namespace from outside it takes root.
  if (::geteuid() != 0) GTEST_SKIP() << "bringing the program's network up and down needs root";
  ProgramProcess program;
  const auto user = program.server().user(QStringLiteral("iago@tavrel.test"));
  const QStringList fresh = keptProfile(program, user.email);
  ASSERT_FALSE(fresh.isEmpty());

  ASSERT_TRUE(program.start(ProgramProcess::Network::none));
  Screen screen = program.readUntil(saysWhyOffline, 20s);
  ASSERT_TRUE(saysWhyOffline(screen)) << describeScreen(screen);
  const qsizetype mark = program.server().requests().size();
  ASSERT_TRUE(program.connectNetwork());
  screen = program.readUntil([&](const Screen& s) { return showsFreshHome(s, fresh, user.fullName); }, 60s);
  ASSERT_TRUE(showsFreshHome(screen, fresh, user.fullName)) << describeScreen(screen);
  EXPECT_GT(requestsSince(program.server(), mark, QStringLiteral("GET"), QStringLiteral("/api/v1/messages")), 0);

  // The live connection is polling when the network goes.
  (void)waitUntil([&] {
    return requestsSince(program.server(), mark, QStringLiteral("GET"), QStringLiteral("/api/v1/events")) > 0;
  }, 20s);
  ASSERT_GT(requestsSince(program.server(), mark, QStringLiteral("GET"), QStringLiteral("/api/v1/events")), 0);
  ASSERT_TRUE(program.disconnectNetwork());
  const QString words = QStringLiteral("sent while the network was gone");
  program.server().injectMessage({{"sender", "othello@tavrel.test"},
                                  {"type", "private"},
                                  {"to", QJsonArray{user.email}},
                                  {"content", "<p>" + words + "</p>"}});
  // The program notices the silence before the network comes back.
  const QString connecting = englishText(QStringLiteral("organizations.connection.connecting"));
  screen = program.readUntil([&](const Screen& s) { return showsWords(s, connecting) || saysWhyOffline(s); }, 40s);
  EXPECT_TRUE(showsWords(screen, connecting) || saysWhyOffline(screen)) << describeScreen(screen);
  ASSERT_TRUE(program.connectNetwork());
  const auto current = [&](const Screen& s) {
    const QStringList rows = chatRows(s);
    return rows.size() == fresh.size() && rows.join('\n').contains(words) &&
           !showsWords(s, englishText(QStringLiteral("auth.linkUnreachable")));
  };
  screen = program.readUntil(current, 60s);
  EXPECT_TRUE(current(screen)) << describeScreen(screen);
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

namespace {

// Whether another connection holds the database so that it cannot even be read now.
bool databaseHeldAgainstReading(const QString& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return false;
  }
  const int rc = sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

}  // namespace

// A restart while another process holds the database: the program says in plain words,
// in its main window, that it waits for its database, with Retry; once the database is
// free it shows the home by itself, as a fresh start would.
TEST(ProgramOnKeptProfile, ARestartWithTheDatabaseHeldElsewhereStartsOnceItIsFree) {
  ProgramProcess program;
  const auto user = program.server().user(QStringLiteral("iago@tavrel.test"));
  const QStringList fresh = keptProfile(program, user.email);
  ASSERT_FALSE(fresh.isEmpty());
  const QString database = program.databasePath();
  ASSERT_FALSE(database.isEmpty());

  // Another process takes the file's exclusive lock and keeps it until told.
  QProcess holder;
  holder.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sqlite3, sys\n"
                               "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)\n"
                               "c.execute('BEGIN EXCLUSIVE')\n"
                               "print('held', flush=True)\n"
                               "sys.stdin.readline()\n"
                               "c.execute('COMMIT')\n"),
                database});
  QByteArray said;
  ASSERT_TRUE(waitUntil([&] {
    said += holder.readAllStandardOutput();
    return said.contains("held") || holder.state() == QProcess::NotRunning;
  }, 30s));
  ASSERT_TRUE(said.contains("held")) << holder.readAllStandardError().toStdString();
  ASSERT_TRUE(databaseHeldAgainstReading(database));

  ASSERT_TRUE(program.start());
  const QString waiting = englishText(QStringLiteral("localData.databaseBusy"));
  const QString retry = englishText(QStringLiteral("localData.databaseBusyRetry"));
  Screen screen = program.readUntil([&](const Screen& s) {
    return showsWords(s, waiting) && findNode(s, QStringLiteral("push button"), retry);
  }, 30s);
  ASSERT_TRUE(showsWords(screen, waiting)) << describeScreen(screen) << program.output().toStdString();
  EXPECT_TRUE(findNode(screen, QStringLiteral("push button"), retry)) << describeScreen(screen);
  EXPECT_FALSE(showsWords(screen, QStringLiteral("could not start"))) << describeScreen(screen);
  // One window, the main one, says it: no empty window beside the notice.
  const auto windows = std::count_if(screen.begin(), screen.end(),
                                     [](const testing_support::ScreenNode& n) { return n.role == "frame"; });
  EXPECT_EQ(windows, 1) << describeScreen(screen);

  holder.write("\n");
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(10'000));
  screen = program.readUntil([&](const Screen& s) { return showsFreshHome(s, fresh, user.fullName); }, 60s);
  EXPECT_TRUE(showsFreshHome(screen, fresh, user.fullName)) << describeScreen(screen) << program.output().toStdString();
  EXPECT_FALSE(showsWords(screen, waiting)) << describeScreen(screen);
  EXPECT_TRUE(program.quit()) << program.output().toStdString();
}
