#pragma once

// The state of the frame around the shell's five branches: wide or narrow
// layout, the sign-in gate, the first data after start and after each sign-in
// change, presence on window and input activity, the forced update.

#include "core/state/cubit.h"
#include "domain/users/entities/user_request_entities.h"
#include "features/authentication/auth_state.h"
#include "navigation/app_shell_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppRouter;
class IdleDetector;

// What the scaffold does with the application's state holders.
struct ScaffoldActions {
  std::function<QCoro::Task<>()> initRealTime;
  std::function<QCoro::Task<>()> ensureConnection;
  std::function<void()> registerFcmToken;
  std::function<QCoro::Task<>()> checkUpdateNeed;
  std::function<QCoro::Task<>()> getOwnUser;
  // Signed out: the user shown until then is nobody's now.
  std::function<void()> forgetUser;
  std::function<QCoro::Task<>()> getDrafts;
  std::function<void()> getEmojiForOrganization;
  std::function<QCoro::Task<>(UpdatePresenceRequestEntity)> updatePresence;
  std::function<void()> processPendingTap;

  // The sign-in state and where it changes.
  QPointer<CubitBase> authCubit;
  std::function<AuthState()> authState;
  // The update state: whether it requires the forced update (optional).
  QPointer<CubitBase> updateCubit;
  std::function<bool()> isUpdateRequired;
  // The side panel: whether it shows the profile, and closing it (optional).
  QPointer<CubitBase> infoPanelCubit;
  std::function<bool()> isProfilePanelOpen;
  std::function<void()> closeProfilePanel;
  // What the bars show (optional): the organizations, the emoji keyboard that
  // follows a switch, the user's profile.
  QPointer<CubitBase> organizationsCubit;
  QPointer<CubitBase> emojiKeyboardCubit;
  QPointer<CubitBase> profileCubit;
  // The connections' states the organization tiles show (optional).
  QPointer<CubitBase> realTimeCubit;

  // From the application's holders in the container.
  static ScaffoldActions fromContainer();
  // What scaffolds made by the views use (fromContainer unless replaced, for view tests).
  static ScaffoldActions forViews();
  static void setForViews(std::function<ScaffoldActions()> make);
};

class NavigationScaffold : public QObject, public NavigationShell {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool narrow READ isNarrow NOTIFY layoutChanged)
  Q_PROPERTY(bool authorized READ isAuthorized NOTIFY authChanged)
  Q_PROPERTY(bool contentReady READ isContentReady NOTIFY contentReadyChanged)
  Q_PROPERTY(bool showProfilePanel READ showProfilePanel NOTIFY profilePanelChanged)
  Q_PROPERTY(int currentBranch READ currentIndex NOTIFY currentBranchChanged)
  Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY layoutChanged)
  // For the bars: the organizations as rows, the profile chip, the side panel's holder.
  Q_PROPERTY(QObject* organizationList READ organizationList CONSTANT)
  Q_PROPERTY(QObject* profileChip READ profileChip CONSTANT)
  Q_PROPERTY(QObject* infoPanel READ infoPanel CONSTANT)

 public:
  static constexpr std::chrono::seconds kIdleTimeout{120};
  static constexpr qreal kNarrowWidth = 768;
  static constexpr int kProfilePanelWidth = 315;

  NavigationScaffold(ScaffoldActions actions, std::shared_ptr<AppShellController> shellController, AppRouter* router,
                     std::function<std::chrono::milliseconds()> clock = {}, QObject* parent = nullptr);
  // From the container and the application's router.
  explicit NavigationScaffold(QObject* parent = nullptr);
  ~NavigationScaffold() override;

  // Start: the shell, the idle detector, the lifecycle and the first data.
  Q_INVOKABLE void start();
  // End: clears the shell, pauses idle detection, stops following the lifecycle.
  Q_INVOKABLE void stop();

  QCoro::Task<> getInitialData(bool shouldInit = true);
  QCoro::Task<> setActiveStatus();
  QCoro::Task<> setIdleStatus();
  QCoro::Task<> didChangeAppLifecycleState(Qt::ApplicationState state);

  Q_INVOKABLE void goBranchTab(int index);  // the bars' tap action
  Q_INVOKABLE void closeProfilePanel();

  // NavigationShell
  int currentIndex() const override;
  void goBranch(int index) override;

  bool isNarrow() const { return width_ <= kNarrowWidth; }
  bool isAuthorized() const;
  bool isContentReady() const { return initialDone_ && !authPending(); }
  bool showProfilePanel() const;
  qreal width() const { return width_; }
  void setWidth(qreal width);
  IdleDetector* idleDetector() const { return idle_; }
  QObject* organizationList() const { return organizationList_; }
  QObject* profileChip() const { return profileChip_; }
  QObject* infoPanel() const { return actions_.infoPanelCubit.data(); }

 Q_SIGNALS:
  void layoutChanged();
  void authChanged();
  void contentReadyChanged();
  void profilePanelChanged();
  void currentBranchChanged();

 private:
  void onAuthState();
  void onUpdateState();
  void onOrganizationsState();
  void runInitialData(bool shouldInit);
  bool authPending() const;

  ScaffoldActions actions_;
  std::shared_ptr<AppShellController> shellController_;
  QPointer<AppRouter> router_;
  IdleDetector* idle_ = nullptr;
  QObject* organizationList_ = nullptr;
  QObject* profileChip_ = nullptr;
  qreal width_ = 1280;
  bool started_ = false;
  bool lastAuthorized_ = false;
  std::optional<bool> notifiedAuthorized_;
  bool initialDone_ = false;
  quint64 initialGeneration_ = 0;
  // The organization whose first data is awaited.
  std::optional<qint64> initialOrganization_;
  QList<QMetaObject::Connection> subscriptions_;
};
