/*
 * Connects a table of std::function actions over the application's cubits to window, input and
 * sign-in events, and decides when the content around the branches may show. start() registers the
 * object as the shell, subscribes to the cubits and runs the first data load; stop() undoes the
 * registration and makes a running load's result void. Each load carries a number from
 * initialGeneration_, and only the load with the newest number may set initialDone_, which
 * together with the sign-in state gives contentReady. Sign-in changes start a new load, and an
 * organization switch can end the wait for the old one. Coroutines hold a QPointer to the scaffold
 * and test it after a wait before they use its members again.
 */
#include "features/app/navigation_scaffold.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "features/app/app_holders.h"
#include "features/authentication/auth_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/organizations/organization_list_model.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "features/real_time/real_time_cubit.h"
#include "features/shell/profile_chip_model.h"
#include "features/update/update_cubit.h"
#include "navigation/app_router.h"
#include "services/idle/idle_detector.h"
#include "services/notifications/local_notifications_service.h"

#include <QGuiApplication>

ScaffoldActions ScaffoldActions::fromContainer() {
  // The root view's holders: the same instances every screen reads.
  AppHolders* h = AppHolders::instance();
  ScaffoldActions a;
  // These two lambdas look the holder up when an action runs, not while the table is being filled,
  // so the table itself keeps no pointer to either cubit.
  auto realTime = [] { return AppHolders::instance()->get<RealTimeCubit>(); };
  auto profile = [] { return AppHolders::instance()->get<ProfileCubit>(); };
  a.initRealTime = [realTime] { return realTime()->init(); };
  a.ensureConnection = [realTime] { return realTime()->refresh(); };
  // Spawned rather than returned: the caller gets no task and cannot wait for the registration.
  a.registerFcmToken = [realTime] { spawn(realTime()->registerFcmToken(), "registerFcmToken"); };
  // The shell's start takes the loads begun while the splash showed.
  a.getOwnUser = [profile] { return profile()->getOwnUserAtStart(); };
  a.forgetUser = [profile] { profile()->forgetUser(); };
  a.updatePresence = [profile](UpdatePresenceRequestEntity request) { return profile()->updatePresence(request); };
  // Without a registered notifications service the tap action does nothing, so callers need not
  // ask first.
  a.processPendingTap = [] {
    auto& c = Container::instance();
    if (c.isRegistered<LocalNotificationsService>()) c.get<LocalNotificationsService>()->processPendingBackgroundTapPayload();
  };
  if (auto* auth = h->get<AuthCubit>()) {
    a.authCubit = auth;
    // The QPointer turns a destroyed cubit into a default AuthState instead of a dangling read.
    a.authState = [auth = QPointer<AuthCubit>(auth)] { return auth ? auth->state() : AuthState{}; };
  }
  if (auto* drafts = h->get<DraftsCubit>()) {
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // This one reads its pointer only before the first suspension, so the task may outlive the
    // std::function. Keep any later use of a capture out of the body, or copy it to a local first.
    a.getDrafts = [drafts = QPointer<DraftsCubit>(drafts)]() -> QCoro::Task<> {
      if (!drafts) co_return;
      auto load = drafts->getDraftsAtStart(DraftsCubit::shellStart);
      co_await std::move(load);
    };
  }
  if (auto* emoji = h->get<EmojiKeyboardCubit>()) {
    a.emojiKeyboardCubit = emoji;
    a.getEmojiForOrganization = [emoji = QPointer<EmojiKeyboardCubit>(emoji)] {
      if (emoji) spawn(emoji->getEmojiForOrganization(), "getEmojiForOrganization");
    };
  }
  if (auto* update = h->get<UpdateCubit>()) {
    a.updateCubit = update;
    a.checkUpdateNeed = [update = QPointer<UpdateCubit>(update)]() -> QCoro::Task<> {
      if (!update) co_return;
      auto check = update->checkUpdateNeed();
      co_await std::move(check);
    };
    // A destroyed cubit answers false, so it can never send the user to the forced update.
    a.isUpdateRequired = [update = QPointer<UpdateCubit>(update)] { return update && update->state().isUpdateRequired; };
  }
  if (auto* panel = h->get<InfoPanelCubit>()) {
    a.infoPanelCubit = panel;
    a.isProfilePanelOpen = [panel = QPointer<InfoPanelCubit>(panel)] {
      return panel && panel->status() == InfoPanelStatus::profileInfo;
    };
    a.closeProfilePanel = [panel = QPointer<InfoPanelCubit>(panel)] {
      if (panel) panel->setInfoPanelState(InfoPanelStatus::closed);
    };
  }
  // Stored as CubitBase pointers, which lets other holders stand in. The constructor and the
  // handlers cast them back with qobject_cast and skip the feature when the cast gives null.
  a.organizationsCubit = h->get<OrganizationsCubit>();
  a.profileCubit = h->get<ProfileCubit>();
  a.realTimeCubit = h->get<RealTimeCubit>();
  return a;
}

namespace {
// The function-local static is built at the first call, so the order of static initialization
// across source files does not matter.
std::function<ScaffoldActions()>& viewActions() {
  static std::function<ScaffoldActions()> make;
  return make;
}
}  // namespace

// An empty function means no replacement was set, or that it was taken back with setForViews({});
// both lead to fromContainer().
ScaffoldActions ScaffoldActions::forViews() { return viewActions() ? viewActions()() : fromContainer(); }

void ScaffoldActions::setForViews(std::function<ScaffoldActions()> make) { viewActions() = std::move(make); }

// The idle detector and the two models are children of this object and go with it. The router, the
// shell controller and each action may be null or empty; the methods test them before use. Nothing
// is loaded or followed for presence until start().
NavigationScaffold::NavigationScaffold(ScaffoldActions actions, std::shared_ptr<AppShellController> shellController,
                                       AppRouter* router, std::function<std::chrono::milliseconds()> clock,
                                       QObject* parent)
    : QObject(parent),
      actions_(std::move(actions)),
      shellController_(std::move(shellController)),
      router_(router),
      idle_(new IdleDetector(kIdleTimeout, std::move(clock), this)) {
  if (router_) connect(router_, &AppRouter::currentBranchChanged, this, &NavigationScaffold::currentBranchChanged);
  // Without an OrganizationsCubit there is no list, and the organizationList property stays null
  // for good, since it is declared CONSTANT.
  if (auto* organizations = qobject_cast<OrganizationsCubit*>(actions_.organizationsCubit.data())) {
    auto* list = new OrganizationListModel(
        organizations, qobject_cast<EmojiKeyboardCubit*>(actions_.emojiKeyboardCubit.data()), this);
    list->followConnections(qobject_cast<RealTimeCubit*>(actions_.realTimeCubit.data()));
    // With the last organization gone nothing is current: the user starts again at the link.
    connect(list, &OrganizationListModel::organizationRemoved, this, [this] {
      // Removing one of several organizations leaves a selected id, and then the route stays as it
      // is.
      if (!AppConstants::selectedOrganizationId && router_) router_->go(QStringLiteral("/paste-base-url"));
    });
    organizationList_ = list;
  }
  if (auto* profile = qobject_cast<ProfileCubit*>(actions_.profileCubit.data())) {
    profileChip_ = new ProfileChipModel(profile, this);
  }
}

// The empty clock is handed on to the idle detector as it is.
NavigationScaffold::NavigationScaffold(QObject* parent)
    : NavigationScaffold(ScaffoldActions::forViews(), Container::instance().get<AppShellController>(),
                         AppRouter::router(), {}, parent) {}

// Takes this object out of the shared shell controller, which can outlive it and would otherwise
// keep a pointer to a destroyed shell.
NavigationScaffold::~NavigationScaffold() { stop(); }

// A second call while started does nothing, so the subscriptions and the first load are not
// doubled.
void NavigationScaffold::start() {
  if (started_) return;
  started_ = true;
  if (shellController_) shellController_->setNavigationShell(this);

  connect(idle_, &IdleDetector::becameIdle, this, [this] { spawn(setIdleStatus(), "idle presence"); });
  connect(idle_, &IdleDetector::becameActive, this, [this] {
    QPointer<NavigationScaffold> self(this);
    // The lambda captures nothing and takes the pointer as a parameter, because parameters are
    // copied into the coroutine's frame while captures would vanish with the temporary lambda. The
    // connection is checked before the presence report here; a window that becomes active does it
    // in the opposite order.
    spawn([](QPointer<NavigationScaffold> self) -> QCoro::Task<> {
      if (self && self->actions_.ensureConnection) {
        auto ensure = self->actions_.ensureConnection();
        co_await std::move(ensure);
      }
      if (self) {
        auto active = self->setActiveStatus();
        co_await std::move(active);
      }
    }(self), "active presence");
  });
  idle_->start();

  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    subscriptions_.append(connect(app, &QGuiApplication::applicationStateChanged, this,
                                  [this](Qt::ApplicationState state) {
                                    spawn(didChangeAppLifecycleState(state), "application state");
                                  }));
  }
  if (actions_.authCubit) {
    subscriptions_.append(connect(actions_.authCubit, &CubitBase::stateChanged, this, &NavigationScaffold::onAuthState));
  }
  if (actions_.updateCubit) {
    subscriptions_.append(
        connect(actions_.updateCubit, &CubitBase::stateChanged, this, &NavigationScaffold::onUpdateState));
  }
  if (actions_.infoPanelCubit) {
    subscriptions_.append(
        connect(actions_.infoPanelCubit, &CubitBase::stateChanged, this, &NavigationScaffold::profilePanelChanged));
  }
  if (auto* organizations = qobject_cast<OrganizationsCubit*>(actions_.organizationsCubit.data())) {
    subscriptions_.append(
        connect(organizations, &CubitBase::stateChanged, this, &NavigationScaffold::onOrganizationsState));
  }
  // Taken before the first load: a later auth state with the same answer then counts as no change
  // in onAuthState() and does not load everything a second time.
  lastAuthorized_ = isAuthorized();
  runInitialData(true);
}

void NavigationScaffold::stop() {
  if (!started_) return;
  started_ = false;
  // Another scaffold may have registered itself since; its registration must survive this one's
  // stop.
  if (shellController_ && shellController_->navigationShell() == this) shellController_->setNavigationShell(nullptr);
  idle_->pause();
  for (const auto& s : subscriptions_) disconnect(s);
  subscriptions_.clear();
  // A load still running finds a newer number when it ends and leaves the readiness alone.
  ++initialGeneration_;
}

bool NavigationScaffold::authPending() const {
  if (!actions_.authState) return false;
  // A sign-out leaves the window as it is until it ends: the other organizations stay at hand.
  const AuthState state = actions_.authState();
  return state.isPending && !state.isSigningOut;
}

bool NavigationScaffold::isAuthorized() const { return actions_.authState && actions_.authState().isAuthorized; }

// The panel needs all of it: a wide window, a signed-in user and an open profile. That is why
// changes of width, sign-in and panel state each emit profilePanelChanged.
bool NavigationScaffold::showProfilePanel() const {
  return !isNarrow() && isAuthorized() && actions_.isProfilePanelOpen && actions_.isProfilePanelOpen();
}

// Narrow includes the limit itself. Going from 1280 to 1000 emits only layoutChanged; going from
// 1280 to 768 also emits profilePanelChanged, because 768 <= 768 is narrow and hides the panel.
void NavigationScaffold::setWidth(qreal width) {
  if (width == width_) return;
  const bool wasNarrow = isNarrow();
  width_ = width;
  Q_EMIT layoutChanged();
  if (wasNarrow != isNarrow()) Q_EMIT profilePanelChanged();
}

int NavigationScaffold::currentIndex() const { return router_ ? router_->currentBranch() : 0; }

void NavigationScaffold::goBranch(int index) {
  if (router_) router_->goBranch(index);
}

// Goes through the shell controller, whereas goBranch() asks the router directly.
void NavigationScaffold::goBranchTab(int index) {
  if (shellController_) shellController_->goToBranch(index);
}

void NavigationScaffold::closeProfilePanel() {
  if (actions_.closeProfilePanel) actions_.closeProfilePanel();
}

QCoro::Task<> NavigationScaffold::getInitialData(bool shouldInit) {
  // With shouldInit false the real-time start is left out and the rest is the same. A failure of
  // the own user or the drafts reaches the awaiting caller; the spawned tasks are on their own.
  QPointer<NavigationScaffold> self(this);
  // The event connections open beside the home: a slow registration (a large
  // organization's, or a silent server's) must not hold back the chats.
  if (shouldInit && actions_.initRealTime) spawn(actions_.initRealTime(), "real-time start");
  // The update host's check runs beside the home: a slow or unreachable
  // host must not hold back the content. Its state listener moves to the
  // forced update when one is needed.
  if (actions_.checkUpdateNeed) spawn(actions_.checkUpdateNeed(), "update check");
  // Started together, awaited together. Signed out, the own user and the
  // drafts would only earn a 401 and a second sign-out.
  const bool authorized = isAuthorized();
  // The selected server gave the connection no answer: the home shows that at once,
  // while the own user and the drafts are still asked for beside it.
  const auto* realTime = qobject_cast<RealTimeCubit*>(actions_.realTimeCubit.data());
  // Returning without waiting lets runInitialData() mark the content ready at once.
  if (realTime && realTime->state().isSelectedUnreachable()) {
    if (authorized && actions_.getOwnUser) spawn(actions_.getOwnUser(), "own user");
    if (authorized && actions_.getDrafts) spawn(actions_.getDrafts(), "drafts");
    co_return;
  }
  // Both tasks are created before either is awaited, so the wait is about as long as the slower
  // one, not the sum. An empty optional means the load was not asked for.
  std::optional<QCoro::Task<>> user, drafts;
  if (authorized && actions_.getOwnUser) user.emplace(actions_.getOwnUser());
  if (authorized && actions_.getDrafts) drafts.emplace(actions_.getDrafts());
  std::exception_ptr failure;
  // Both are awaited even when the first fails. If the user fails and the drafts succeed, the
  // drafts are still finished before the user's failure is passed on; if both fail, the first one
  // is.
  for (auto* task : {&user, &drafts}) {
    if (!*task) continue;
    try {
      co_await std::move(**task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void NavigationScaffold::runInitialData(bool shouldInit) {
  // The newest number wins. If load 3 is still waiting when load 4 starts, load 3 later sees 4 in
  // initialGeneration_ and returns without touching initialDone_.
  const quint64 generation = ++initialGeneration_;
  initialOrganization_ = AppConstants::selectedOrganizationId;
  // The signal is sent only when the content was ready before, since otherwise the property does
  // not change.
  if (initialDone_) {
    initialDone_ = false;
    Q_EMIT contentReadyChanged();
  }
  QPointer<NavigationScaffold> self(this);
  auto run = [](QPointer<NavigationScaffold> self, quint64 generation, bool shouldInit) -> QCoro::Task<> {
    try {
      // No test of self is needed here: the coroutine runs straight away inside this call up to
      // its first wait. After the wait the test below is essential.
      auto data = self->getInitialData(shouldInit);
      co_await std::move(data);
    } catch (const std::exception& e) {
      // The holders report their own failures; the content shows anyway.
      qWarning() << "initial data:" << e.what();
    }
    if (!self || self->initialGeneration_ != generation) co_return;
    self->initialDone_ = true;
    Q_EMIT self->contentReadyChanged();
  };
  spawn(run(self, generation, shouldInit), "initial data");
}

void NavigationScaffold::onAuthState() {
  // Two memories serve two purposes: notifiedAuthorized_ starts empty, so the first report always
  // emits authChanged, while lastAuthorized_ was set in start() and decides whether data is loaded
  // again.
  const bool authorized = isAuthorized();
  // Only a change: the sign-in view can report more states while it is torn down.
  if (notifiedAuthorized_ != authorized) {
    notifiedAuthorized_ = authorized;
    Q_EMIT authChanged();
  }
  // Sent for each state, because readiness also depends on the pending flags, which can change
  // while the sign-in answer stays the same.
  Q_EMIT contentReadyChanged();
  Q_EMIT profilePanelChanged();
  if (authorized == lastAuthorized_) return;
  lastAuthorized_ = authorized;
  // Done before the new load starts, so the old user is gone by the time content is announced.
  if (!authorized && actions_.forgetUser) actions_.forgetUser();
  // False, because a sign-in change does not start the real-time connections anew from here.
  runInitialData(false);
  if (authorized) {
    if (actions_.registerFcmToken) actions_.registerFcmToken();
    if (actions_.getEmojiForOrganization) actions_.getEmojiForOrganization();
  }
}

void NavigationScaffold::onOrganizationsState() {
  const auto* organizations = qobject_cast<OrganizationsCubit*>(actions_.organizationsCubit.data());
  if (!organizations) return;
  const std::optional<qint64> selected = organizations->state().selectedOrganizationId;
  // The user went on to another organization while the first data of the one before
  // was still awaited (a silent server): the switch loads the new one's, so its
  // screens show now rather than after the old server's time-out.
  if (initialDone_ || !initialOrganization_ || !selected || *initialOrganization_ == *selected) return;
  // Without the new number, the old load's end would announce readiness a second time.
  ++initialGeneration_;
  initialDone_ = true;
  Q_EMIT contentReadyChanged();
}

void NavigationScaffold::onUpdateState() {
  // Every download step is a new state: go there once, not rebuild the page per step.
  if (actions_.isUpdateRequired && actions_.isUpdateRequired() && router_ &&
      router_->location() != QStringLiteral("/force-update")) {
    router_->goNamed(QStringLiteral("/force-update"));
  }
}

QCoro::Task<> NavigationScaffold::setActiveStatus() {
  // Signed out, a report would have no user to speak for, so it ends quietly. setIdleStatus()
  // follows the same rule and differs in the status and in newUserInput.
  if (!isAuthorized() || !actions_.updatePresence) co_return;
  UpdatePresenceRequestEntity request;
  request.newUserInput = true;
  request.pingOnly = false;
  request.status = PresenceStatus::active;
  auto task = actions_.updatePresence(request);
  co_await std::move(task);
}

QCoro::Task<> NavigationScaffold::setIdleStatus() {
  if (!isAuthorized() || !actions_.updatePresence) co_return;
  UpdatePresenceRequestEntity request;
  request.newUserInput = false;
  request.pingOnly = false;
  request.status = PresenceStatus::idle;
  auto task = actions_.updatePresence(request);
  co_await std::move(task);
}

QCoro::Task<> NavigationScaffold::didChangeAppLifecycleState(Qt::ApplicationState state) {
  // Each return from a wait may find the scaffold destroyed, so self is tested before the next
  // member is touched.
  QPointer<NavigationScaffold> self(this);
  switch (state) {
    case Qt::ApplicationActive: {
      // Reports active first, then checks the connections.
      auto active = setActiveStatus();
      co_await std::move(active);
      if (!self) co_return;
      if (actions_.ensureConnection) {
        auto ensure = actions_.ensureConnection();
        co_await std::move(ensure);
        if (!self) co_return;
      }
      // Comes last, so a tapped notification is handled after the connections were checked.
      if (actions_.processPendingTap) actions_.processPendingTap();
      break;
    }
    case Qt::ApplicationInactive: {
      auto idle = setIdleStatus();
      co_await std::move(idle);
      break;
    }
    // The remaining states, such as hidden or suspended, send no report.
    default:
      break;
  }
}
