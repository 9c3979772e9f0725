#include "features/splash/splash_controller.h"

#include "features/organizations/organizations_cubit.h"

SplashController::SplashController(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    delayOver_ = true;
    tryDecide();
  });
}

QObject* SplashController::organizations() const { return organizations_; }

void SplashController::setOrganizations(QObject* organizations) {
  auto* cubit = qobject_cast<OrganizationsCubit*>(organizations);
  if (cubit == organizations_) return;
  disconnect(organizationsConnection_);
  organizations_ = cubit;
  if (cubit) organizationsConnection_ = connect(cubit, &CubitBase::stateChanged, this, &SplashController::tryDecide);
  Q_EMIT organizationsChanged();
  tryDecide();
}

void SplashController::setDelay(int milliseconds) {
  if (milliseconds == delay_) return;
  delay_ = milliseconds;
  Q_EMIT delayChanged();
}

void SplashController::start() {
  if (started_) return;
  started_ = true;
  timer_.start(delay_);
}

void SplashController::tryDecide() {
  if (decided_ || !delayOver_ || !organizations_) return;
  // A list not read yet would send a user with organizations to the address entry.
  const auto& state = organizations_->state();
  if (!state.isLoaded) return;
  decided_ = true;
  Q_EMIT finished(state.organizations.isEmpty() ? pasteBaseUrlRoute : messengerRoute);
}
