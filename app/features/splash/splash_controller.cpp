/*
 * Waits out the splash delay, then emits one route picked by whether the stored organizations list
 * is empty. The end of the delay and each change of the organizations both lead to tryDecide, so
 * whichever comes last makes the decision. Beside that, warmUpHome starts the home's loads as soon
 * as the list and the sign-in allow it, without holding up the decision. Both paths stop once
 * decided_ is set.
 */
#include "features/splash/splash_controller.h"

#include "features/app/app_holders.h"
#include "features/authentication/auth_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"

#include <QDebug>

SplashController::SplashController(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  fallback_.setSingleShot(true);
  fallback_.setInterval(3000);
  connect(&timer_, &QTimer::timeout, this, [this] {
    delayOver_ = true;
    tryDecide();
    // The fallback counts from the end of the delay: with 3000 ms for each, an unread list ends
    // the splash about 6000 ms after start().
    if (!decided_) fallback_.start();
  });
  connect(&fallback_, &QTimer::timeout, this, [this] {
    if (decided_) return;
    qWarning().noquote() << "splash: the stored organizations were not read within" << fallback_.interval()
                         << "ms; going to the organization link entry";
    decide(pasteBaseUrlRoute);
  });
}

QObject* SplashController::organizations() const { return organizations_; }

void SplashController::setOrganizations(QObject* organizations) {
  auto* cubit = qobject_cast<OrganizationsCubit*>(organizations);
  if (cubit == organizations_) return;
  // Disconnecting a default-made connection does nothing, so the first assignment needs no check.
  disconnect(organizationsConnection_);
  organizations_ = cubit;
  if (cubit) {
    organizationsConnection_ = connect(cubit, &CubitBase::stateChanged, this, [this] {
      tryDecide();
      warmUpHome();
    });
  }
  Q_EMIT organizationsChanged();
  // The new holder may have loaded already and have no further change to announce, so its present
  // state is looked at right away.
  tryDecide();
  warmUpHome();
}

void SplashController::setDelay(int milliseconds) {
  if (milliseconds == delay_) return;
  // Read only by start(), so a later change does not move a running wait.
  delay_ = milliseconds;
  Q_EMIT delayChanged();
}

void SplashController::setFallbackDelay(int milliseconds) {
  if (milliseconds == fallback_.interval()) return;
  fallback_.setInterval(milliseconds);
  Q_EMIT fallbackDelayChanged();
}

void SplashController::start() {
  if (started_) return;
  started_ = true;
  timer_.start(delay_);
  warmUpHome();
}

void SplashController::warmUpHome() {
  if (!started_ || warmedUp_ || decided_ || !organizations_) return;
  const auto& organizations = organizations_->state();
  if (!organizations.isLoaded || organizations.organizations.isEmpty()) return;
  AppHolders* holders = AppHolders::instance();
  // Reading the sign-in holder starts its token check.
  AuthCubit* auth = holders->get<AuthCubit>();
  if (!auth) return;
  // Connected once, so a sign-in still pending brings the control back here on its next change.
  if (!authConnection_) authConnection_ = connect(auth, &CubitBase::stateChanged, this, &SplashController::warmUpHome);
  const auto& signIn = auth->state();
  if (signIn.isPending || !signIn.isAuthorized || !signIn.selectedOrganization) return;
  MessengerCubit* messenger = holders->get<MessengerCubit>();
  if (!messenger) return;
  // Set before the loads begin, so a state change they cause cannot start them twice.
  warmedUp_ = true;
  disconnect(authConnection_);
  messenger->warmUp(signIn.selectedOrganization->id);
  // The shell and the home read the own user and the drafts as they start: asked for
  // now, they are there when the splash ends.
  if (auto* profile = holders->get<ProfileCubit>()) profile->loadEarly();
  if (auto* drafts = holders->get<DraftsCubit>()) drafts->loadEarly();
  Q_EMIT homeExpected();
}

void SplashController::tryDecide() {
  if (decided_ || !delayOver_ || !organizations_) return;
  // A list not read yet would send a user with organizations to the address entry.
  const auto& state = organizations_->state();
  if (!state.isLoaded) return;
  decide(state.organizations.isEmpty() ? pasteBaseUrlRoute : messengerRoute);
}

void SplashController::decide(const QString& route) {
  // Set before the signal, so a slot that changes the organizations cannot bring out a second
  // route.
  decided_ = true;
  fallback_.stop();
  Q_EMIT finished(route);
}
