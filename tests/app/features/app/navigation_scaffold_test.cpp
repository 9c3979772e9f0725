#include "features/app/navigation_scaffold.h"

#include "core/state/cubit.h"
#include "navigation/app_router.h"
#include "services/idle/idle_detector.h"
#include "support/await.h"

#include "core/async/signal_wait.h"
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// Records what the scaffold asks of the holders, in order.
struct NavigationScaffoldFixture {
  QStringList calls;
  // When set, these two replace the recording action, so "checkUpdateNeed" or "init" is then
  // absent from calls.
  std::function<QCoro::Task<>()> updateCheck;
  std::function<QCoro::Task<>()> realTimeStart;
  AuthState auth{false, true, std::nullopt};
  bool updateRequired = false;
  bool profileOpen = false;
  CubitBase authCubit, updateCubit, infoPanelCubit;
  std::chrono::milliseconds now{0};
  AppRouter router{nullptr};
  std::shared_ptr<AppShellController> shell = std::make_shared<AppShellController>();
  // Declared last and so destroyed first, while the cubits, router and flags its actions refer to
  // still exist.
  std::unique_ptr<NavigationScaffold> scaffold;

  // The task starts running when called, so the list shows the order in which the scaffold started
  // its actions. The text is taken by value because a coroutine may outlive its caller's string.
  QCoro::Task<> record(QString what) {
    calls.append(what);
    co_return;
  }

  NavigationScaffoldFixture() {
    ScaffoldActions a;
    a.initRealTime = [this] { return realTimeStart ? realTimeStart() : record("init"); };
    a.ensureConnection = [this] { return record("ensureConnection"); };
    a.registerFcmToken = [this] { calls.append("registerFcmToken"); };
    a.checkUpdateNeed = [this] { return updateCheck ? updateCheck() : record("checkUpdateNeed"); };
    a.getOwnUser = [this] { return record("getOwnUser"); };
    a.getDrafts = [this] { return record("getDrafts"); };
    a.getEmojiForOrganization = [this] { calls.append("getEmoji"); };
    // Turns a request into readable text: active with new input becomes "presence active input",
    // and a status other than active reads as "idle".
    a.updatePresence = [this](UpdatePresenceRequestEntity r) {
      return record(QStringLiteral("presence %1%2").arg(r.status == PresenceStatus::active ? "active" : "idle",
                                                         r.newUserInput ? " input" : ""));
    };
    a.processPendingTap = [this] { calls.append("pendingTap"); };
    a.authCubit = &authCubit;
    a.authState = [this] { return auth; };
    a.updateCubit = &updateCubit;
    a.isUpdateRequired = [this] { return updateRequired; };
    a.infoPanelCubit = &infoPanelCubit;
    a.isProfilePanelOpen = [this] { return profileOpen; };
    // The flag is cleared before the signal, so a listener that asks at once sees the panel
    // closed.
    a.closeProfilePanel = [this] { profileOpen = false; Q_EMIT infoPanelCubit.stateChanged(); };
    scaffold = std::make_unique<NavigationScaffold>(a, shell, &router, [this] { return now; });
  }

  // Changes the state first and then announces it, even when the values are the same as before.
  void setAuth(bool pending, bool authorized) {
    auth.isPending = pending;
    auth.isAuthorized = authorized;
    Q_EMIT authCubit.stateChanged();
  }
  // A failed assertion here leaves only this helper; the calling test carries on.
  void started() {
    scaffold->start();
    ASSERT_TRUE(waitUntil([&] { return scaffold->isContentReady(); }, 10s));
  }
};

}  // namespace

TEST(NavigationScaffold, StartLoadsTheFirstDataAndSetsTheShell) {
  NavigationScaffoldFixture f;
  f.auth = {false, true, std::nullopt};
  f.started();
  // A start while already signed in neither registers the token nor loads emoji. Those two calls
  // come with a later change to signed in.
  EXPECT_EQ(f.calls, (QStringList{"init", "checkUpdateNeed", "getOwnUser", "getDrafts"}));
  EXPECT_EQ(f.shell->navigationShell(), f.scaffold.get());
  ASSERT_TRUE(f.router.go("/messenger"));
  f.shell->goToBranch(4);
  EXPECT_EQ(f.router.location(), "/profile");
  EXPECT_EQ(f.scaffold->currentIndex(), 4);
  f.scaffold->stop();
  EXPECT_EQ(f.shell->navigationShell(), nullptr);
  f.shell->goToBranch(2);  // no shell: nothing happens
  // Still 4 and not 2: once stopped, the scaffold is detached from the shell controller.
  EXPECT_EQ(f.router.currentBranch(), 4);
}

// The update host's check runs beside the home: one that never answers holds
// nothing back, and a required update found later still moves the user on.
TEST(NavigationScaffold, ContentDoesNotWaitForTheUpdateCheck) {
  NavigationScaffoldFixture f;
  CubitBase updateHost;
  bool checkEnded = false;
  // The check hangs until updateHost signals. The lambda stays stored in the fixture meanwhile,
  // which it must, because a suspended lambda coroutine reads its captures from the lambda object
  // and not from its own frame.
  f.updateCheck = [&]() -> QCoro::Task<> {
    auto changed = awaitSignal(&updateHost, &CubitBase::stateChanged);
    co_await std::move(changed);
    checkEnded = true;
  };
  ASSERT_TRUE(f.router.go("/messenger"));
  f.started();
  EXPECT_EQ(f.calls, (QStringList{"init", "getOwnUser", "getDrafts"}));
  EXPECT_FALSE(checkEnded);

  // The flag is set before either signal. The first signal lets the hanging check end, and the
  // second makes the scaffold look at the flag.
  f.updateRequired = true;
  Q_EMIT updateHost.stateChanged();
  Q_EMIT f.updateCubit.stateChanged();
  EXPECT_TRUE(waitUntil([&] { return checkEnded; }, 10s));
  EXPECT_TRUE(waitUntil([&] { return f.router.location() == "/force-update"; }, 10s)) << f.router.location().toStdString();
  f.scaffold->stop();
}

// The event connections open beside the home: a registration that takes long holds nothing back.
TEST(NavigationScaffold, ContentDoesNotWaitForTheConnections) {
  NavigationScaffoldFixture f;
  CubitBase server;
  bool registered = false;
  f.realTimeStart = [&]() -> QCoro::Task<> {
    auto changed = awaitSignal(&server, &CubitBase::stateChanged);
    co_await std::move(changed);
    registered = true;
  };
  f.started();
  // "init" is missing because the replacement does not record itself; the other loads went ahead
  // while it was still waiting.
  EXPECT_EQ(f.calls, (QStringList{"checkUpdateNeed", "getOwnUser", "getDrafts"}));
  EXPECT_FALSE(registered);
  Q_EMIT server.stateChanged();
  EXPECT_TRUE(waitUntil([&] { return registered; }, 10s));
  f.scaffold->stop();
}

TEST(NavigationScaffold, WaitsWhilePendingAndReloadsOnSignInChanges) {
  NavigationScaffoldFixture f;
  f.auth = {true, false, std::nullopt};
  f.scaffold->start();
  ASSERT_TRUE(waitUntil([&] { return f.calls.contains("checkUpdateNeed"); }, 10s));
  // Signed out: no own user, no drafts; pending keeps the content back.
  EXPECT_EQ(f.calls, (QStringList{"init", "checkUpdateNeed"}));
  EXPECT_FALSE(f.scaffold->isContentReady());
  // Ending the pending state makes the content ready within the signal itself, so no wait is
  // needed.
  f.setAuth(false, false);
  EXPECT_TRUE(f.scaffold->isContentReady());

  f.calls.clear();
  f.setAuth(false, true);
  ASSERT_TRUE(waitUntil([&] { return f.scaffold->isContentReady(); }, 10s));
  // No "init" this time: the connections were already started, and signing in adds the token and
  // the emoji.
  EXPECT_EQ(f.calls, (QStringList{"checkUpdateNeed", "getOwnUser", "getDrafts", "registerFcmToken", "getEmoji"}));

  // Signing out reloads without opening the connections again.
  f.calls.clear();
  f.setAuth(false, false);
  ASSERT_TRUE(waitUntil([&] { return f.scaffold->isContentReady(); }, 10s));
  EXPECT_EQ(f.calls, (QStringList{"checkUpdateNeed"}));
  EXPECT_FALSE(f.scaffold->isAuthorized());

  // The same sign-in state again changes nothing.
  f.calls.clear();
  f.setAuth(false, false);
  EXPECT_TRUE(f.calls.isEmpty());
}

TEST(NavigationScaffold, LayoutAndProfilePanel) {
  NavigationScaffoldFixture f;
  f.started();
  struct Case {
    qreal width;
    bool authorized, open, narrow, panel;
  };
  // The layout is narrow up to and including 768. The panel needs a wide layout, a signed-in user
  // and an open profile at once: 769 with both shows it, while the cases at 1440 each lack one of
  // them.
  for (const Case& c : {Case{768, true, true, true, false}, Case{769, true, true, false, true},
                        Case{1440, false, true, false, false}, Case{1440, true, false, false, false}}) {
    SCOPED_TRACE(c.width);
    f.scaffold->setWidth(c.width);
    f.profileOpen = c.open;
    f.setAuth(false, c.authorized);
    EXPECT_EQ(f.scaffold->isNarrow(), c.narrow);
    EXPECT_EQ(f.scaffold->showProfilePanel(), c.panel);
  }
  // The last case left the scaffold wide and signed in, so opening the profile is all the panel
  // still lacked.
  f.profileOpen = true;
  f.scaffold->closeProfilePanel();
  EXPECT_FALSE(f.scaffold->showProfilePanel());
}

TEST(NavigationScaffold, ARequiredUpdateGoesToTheForcedUpdate) {
  NavigationScaffoldFixture f;
  f.started();
  // A signal without the flag must not move the user: the router stays at its first location.
  Q_EMIT f.updateCubit.stateChanged();
  EXPECT_EQ(f.router.location(), "/");
  f.updateRequired = true;
  Q_EMIT f.updateCubit.stateChanged();
  EXPECT_EQ(f.router.location(), "/force-update");
}

TEST(NavigationScaffold, PresenceFollowsInputAndTheWindow) {
  NavigationScaffoldFixture f;
  f.started();
  f.calls.clear();
  auto* idle = f.scaffold->idleDetector();
  // The limit is 120 seconds without input, counted from a clock at zero: 119 is still active and
  // 120 is idle.
  f.now = 119s;
  idle->check();
  EXPECT_TRUE(f.calls.isEmpty());
  f.now = 120s;
  idle->check();
  // A second check at the same moment must not report idleness again, so the list below holds one
  // entry.
  idle->check();
  ASSERT_TRUE(waitUntil([&] { return !f.calls.isEmpty(); }, 10s));
  EXPECT_EQ(f.calls, (QStringList{"presence idle"}));
  // Activity after idleness: the connections first, then active.
  f.calls.clear();
  idle->recordInput();
  ASSERT_TRUE(waitUntil([&] { return f.calls.size() == 2; }, 10s));
  EXPECT_EQ(f.calls, (QStringList{"ensureConnection", "presence active input"}));

  // A resume reports active first.
  f.calls.clear();
  // The order is the reverse of waking by input: presence goes out before the connections are
  // checked, and a pending tap is handled last.
  testing_support::await(f.scaffold->didChangeAppLifecycleState(Qt::ApplicationActive));
  EXPECT_EQ(f.calls, (QStringList{"presence active input", "ensureConnection", "pendingTap"}));
  f.calls.clear();
  testing_support::await(f.scaffold->didChangeAppLifecycleState(Qt::ApplicationInactive));
  // Both states mean the window is away, but idle is reported only for the first of them.
  testing_support::await(f.scaffold->didChangeAppLifecycleState(Qt::ApplicationHidden));
  EXPECT_EQ(f.calls, (QStringList{"presence idle"}));

  // Signed out, nothing is reported.
  f.setAuth(false, false);
  ASSERT_TRUE(waitUntil([&] { return f.scaffold->isContentReady(); }, 10s));
  f.calls.clear();
  testing_support::await(f.scaffold->didChangeAppLifecycleState(Qt::ApplicationInactive));
  // Far beyond the 120 second limit, so only being signed out can explain the silence.
  f.now = 1000s;
  idle->check();
  // Gives queued work a chance to run before the list is checked for being empty.
  QCoreApplication::processEvents();
  EXPECT_EQ(f.calls, QStringList{});
}
