/*
 * Runs the program's start with fake steps, and with the real dependency step over a temporary
 * folder, and checks the order of steps, the windows shown and the exit status. The fakes append
 * their names to a list that the tests read back, and a step can be told to throw. runMain reports
 * the end through a callback that sets a status, where -1 means the program has not ended; its
 * windows are found by object name while waitUntil polls. The container, the locale and the main
 * window's attachment are shared by the whole process, so tests that change them put them back
 * before they end.
 */
#include "startup/startup.h"

#include "startup/database_checks.h"
#include "startup/plugin_registrant.h"
#include "core/dependency_injection/container.h"
#include "data/database/app_database.h"
#include "i18n/locale_settings.h"
#include "services/window/app_window.h"
#include "support/await.h"
#include "support/test_core_module.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Builds steps that record their names in `calls`, which is held by reference and must outlive
// them. A step records itself before it throws, so a failing step is the last entry: with
// "firebase" failing, `calls` ends as media, window, firebase.
StartupSteps recordingSteps(QStringList& calls, const QString& failingStep = {}) {
  // The co_return makes this a coroutine: its exception is kept in the task and comes out where
  // the task is awaited. The steps made by `sync` throw straight from the call, so both ways of
  // failing are covered.
  auto step = [&calls, failingStep](QString name) {
    return [&calls, failingStep, name]() -> QCoro::Task<> {
      calls.append(name);
      if (name == failingStep) throw std::runtime_error(("failed: " + name).toStdString());
      co_return;
    };
  };
  auto sync = [&calls, failingStep](QString name) {
    return [&calls, failingStep, name] {
      calls.append(name);
      if (name == failingStep) throw std::runtime_error(("failed: " + name).toStdString());
    };
  };
  StartupSteps s;
  s.initMediaEngine = sync("media");
  s.initWindowManager = step("window");
  s.initFirebase = step("firebase");
  s.ensureDependenciesInitialized = step("dependencies");
  s.initLocalization = step("localization");
  s.initLocalNotifications = step("notifications");
  s.takeLogService = sync("log");
  s.runApp = sync("run");
  return s;
}

}  // namespace

TEST(Startup, RunsItsStepsInOrderAndStopsAtTheFirstFailure) {
  QStringList calls;
  await(Main::startApp(recordingSteps(calls)));
  EXPECT_EQ(calls, (QStringList{"media", "window", "firebase", "dependencies", "localization", "notifications", "log",
                                "run"}));
  // The first step, one from the middle and the last awaited one; "media" fails synchronously, the
  // other two through their tasks.
  for (const QString failing : {"media", "dependencies", "notifications"}) {
    SCOPED_TRACE(failing.toStdString());
    calls.clear();
    EXPECT_THROW(await(Main::startApp(recordingSteps(calls, failing))), std::runtime_error);
    EXPECT_EQ(calls.last(), failing);
    EXPECT_FALSE(calls.contains("run"));
  }
}

TEST(Startup, AFailureShowsAnErrorWindowWhoseClosingExitsWithOne) {
  QStringList calls;
  // -1 stands for "not ended yet", so any exit code, 0 included, can be told from it.
  int status = -1;
  runMain(recordingSteps(calls, "localization"), [&](int code) { status = code; });
  QQuickWindow* window = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (w->objectName() == QStringLiteral("startupErrorWindow")) window = qobject_cast<QQuickWindow*>(w);
    }
    return window != nullptr;
  }, 5s));
  auto* text = window->findChild<QQuickItem*>(QStringLiteral("startupErrorText"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->property("text").toString().contains("failed: localization"));
  // The program must not end while the error is still on screen.
  EXPECT_EQ(status, -1);
  // The window and the engine that made it go once it closes.
  QPointer<QQmlEngine> engine(qmlEngine(window));
  // Checked before the close: a pointer that was null from the beginning would make the last
  // expectation pass without proving anything.
  ASSERT_FALSE(engine.isNull());
  window->close();
  ASSERT_TRUE(waitUntil([&] { return status != -1; }, 10s));
  EXPECT_EQ(status, 1);
  // Objects given to deleteLater() go only when their deferred-delete event is handled, so those
  // events are sent here by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(engine.isNull());
}

TEST(PluginRegistrant, AFailingRegistrationIsSkipped) {
  auto registrations = PluginRegistrant::defaultRegistrations();
  ASSERT_EQ(registrations.size(), 14u);
  // The fifth of the 14 registrations throws. The result should hold the other 13 names, with the
  // first and last in place, which shows that the ones after the failure still ran.
  registrations[4].registerPlugin = [] { throw std::runtime_error("no notification service"); };
  const QStringList done = PluginRegistrant::registerAll(registrations);
  EXPECT_EQ(done.size(), 13);
  EXPECT_FALSE(done.contains(registrations[4].name));
  EXPECT_EQ(done.first(), "device_info");
  EXPECT_EQ(done.last(), "wakelock");
}

TEST(Startup, ADatabaseThatCannotOpenStopsStartUp) {
  QTemporaryDir folder;
  // A folder stands where the database file should be. SQLite cannot open it whatever the user's
  // rights, so the failure does not depend on permissions.
  ASSERT_TRUE(QDir(folder.path()).mkpath("app_database.sqlite"));
  QStringList calls;
  StartupSteps steps = recordingSteps(calls);
  // Only this step is real; the others still just record their names. `folder` is used when the
  // step runs, so it has to outlive the start.
  steps.ensureDependenciesInitialized = [&] {
    return ensureDependenciesInitialized(std::make_shared<testing_support::TestCoreModule>(folder.path()));
  };
  int status = -1;
  runMain(steps, [&](int code) { status = code; });
  QQuickWindow* window = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (w->objectName() == QStringLiteral("startupErrorWindow")) window = qobject_cast<QQuickWindow*>(w);
    }
    return window != nullptr;
  }, 10s));
  EXPECT_FALSE(calls.contains("localization"));
  QPointer<QQuickWindow> shown(window);
  window->close();
  ASSERT_TRUE(waitUntil([&] { return status != -1; }, 10s));
  EXPECT_EQ(status, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull());
  Container::instance().reset();
}

namespace {

// Unlike the searches above, this one skips hidden windows, so a window that is closed but not yet
// deleted does not count as found.
QQuickWindow* startupWindowNamed(const QString& name) {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->objectName() == name && w->isVisible()) return qobject_cast<QQuickWindow*>(w);
  }
  return nullptr;
}

}  // namespace

// Another connection holds the database's lock as the program starts: the start says so
// at once (not after SQLite's own wait) in plain words with Retry and waits. Released,
// the start goes on by itself; the notice closed instead, the program ends without an
// error window.
TEST(Startup, ADatabaseHeldElsewhereIsWaitedForAndTheStartGoesOnOnceItIsFree) {
  const auto& texts = LocaleSettings::instance().translations().localData;
  for (const bool release : {true, false}) {
    SCOPED_TRACE(release ? "released" : "notice closed");
    QTemporaryDir folder;
    const QString file = folder.filePath("app_database.sqlite");
    {
      // Creates the database and its tables first, since the holder below reads `organizations`.
      // Leaving the scope closes this connection before the lock is taken.
      AppDatabase db(file);
      await(db.execute("SELECT 1"));
    }
    auto holder = std::make_unique<SqlConnection>(file);
    // EXCLUSIVE takes the lock at once instead of at the first write, and it stays held until
    // COMMIT or until the connection closes.
    holder->execute("BEGIN EXCLUSIVE");
    holder->execute("SELECT COUNT(*) FROM organizations");

    QStringList calls;
    StartupSteps steps = recordingSteps(calls);
    steps.ensureDependenciesInitialized = [&] {
      return ensureDependenciesInitialized(std::make_shared<testing_support::TestCoreModule>(folder.path()));
    };
    int status = -1;
    QElapsedTimer clock;
    clock.start();
    runMain(steps, [&](int code) { status = code; });
    QQuickWindow* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (notice = startupWindowNamed("startupDatabaseWaitWindow")) != nullptr; }, 30s));
    // The 30s above only bounds the test; the real limit is the busy timeout, measured from before
    // runMain.
    EXPECT_LT(clock.elapsed(), SqlConnection::kBusyTimeoutMs) << "the notice came after SQLite's own wait";
    auto* text = notice->findChild<QQuickItem*>(QStringLiteral("startupDatabaseWaitText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), texts.databaseBusy);
    auto* retry = notice->findChild<QQuickItem*>(QStringLiteral("startupDatabaseWaitRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->property("text").toString(), texts.databaseBusyRetry);
    EXPECT_FALSE(calls.contains("localization"));
    QPointer<QQuickWindow> shown(notice);

    if (release) {
      // Nothing presses Retry here, so the start has to notice the freed database by itself. "run"
      // is the last step, so finding it means the whole sequence finished.
      holder->execute("COMMIT");
      holder.reset();
      EXPECT_TRUE(waitUntil([&] { return calls.contains("run"); }, 30s)) << calls.join(", ").toStdString();
      EXPECT_EQ(status, -1);
    } else {
      notice->close();
      EXPECT_TRUE(waitUntil([&] { return status != -1; }, 30s));
      EXPECT_EQ(status, 1);
      EXPECT_FALSE(calls.contains("localization"));
      EXPECT_EQ(startupWindowNamed("startupErrorWindow"), nullptr);
      // Let go only after the checks: the program must end while the database is still held, not
      // because it became free.
      holder.reset();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The notice may be deleted or merely hidden; either will do.
    EXPECT_TRUE(shown.isNull() || !shown->isVisible());
    Container::instance().reset();
  }
}

// Writes pictures for a person to look at and compares nothing; it is skipped unless the
// environment names a folder for them.
TEST(StartupShots, DatabaseWaitNotice) {
  const QString folder = qEnvironmentVariable("TAVREL_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP();
  for (const AppLocale locale : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(locale);
    DatabaseWaitNotice notice;
    notice.show();
    ASSERT_NE(notice.window(), nullptr);
    QTest::qWaitForWindowExposed(notice.window());
    // Exposed does not mean fully drawn, so the scene gets a moment before it is grabbed.
    QTest::qWait(300);
    notice.window()->grabWindow().save(folder + (locale == AppLocale::en ? "/wait-en.png" : "/wait-ru.png"));
  }
  // In the main window, wide and narrow.
  QQuickView main;
  // Attached before show(), since from here on the notice is expected to have content() to place
  // in the main window, where the first loop checked for a window of its own.
  mainAppWindow()->attach(&main);
  for (const AppLocale locale : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(locale);
    DatabaseWaitNotice notice;
    notice.show();
    ASSERT_NE(notice.content(), nullptr);
    // Two sizes in two languages give four pictures, such as wait-main-420-ru.png.
    for (const QSize size : {QSize(1280, 720), QSize(420, 720)}) {
      main.resize(size);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
      QTest::qWait(300);
      main.grabWindow().save(QStringLiteral("%1/wait-main-%2-%3.png")
                                 .arg(folder)
                                 .arg(size.width())
                                 .arg(locale == AppLocale::en ? "en" : "ru"));
    }
  }
  // `main` is a local, so it is detached before it is destroyed, and English is restored for the
  // tests that follow.
  mainAppWindow()->attach(nullptr);
  LocaleSettings::instance().setLocale(AppLocale::en);
}
