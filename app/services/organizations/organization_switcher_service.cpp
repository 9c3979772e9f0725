/*
 * Records the chosen organization in the process-wide constants and the preferences, then has the
 * auth cubit refresh its authorization; clearing removes both records before the cubit forgets the
 * organization.
 */
#include "services/organizations/organization_switcher_service.h"

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "features/authentication/auth_cubit.h"
#include "services/organizations/organization_switch_notice.h"

OrganizationSwitcherService::OrganizationSwitcherService(std::shared_ptr<PreferenceStore> preferences, AuthLookup auth)
    : preferences_(std::move(preferences)), auth_(std::move(auth)) {
  // The cubit is looked up at each use, so it need not exist yet when this service is built.
  if (!auth_) auth_ = [] { return Container::instance().get<AuthCubit>(); };
}

QCoro::Task<> OrganizationSwitcherService::selectOrganization(OrganizationEntity organization) {
  // Must precede the assignments below, which replace the old selection. Selecting the current
  // organization again skips the signal but still refreshes the sign-in.
  if (AppConstants::selectedOrganizationId != organization.id) Q_EMIT OrganizationSwitchNotice::instance().aboutToSwitch();
  const QString baseUrl = organization.baseUrl.trimmed();
  AppConstants::baseUrl = baseUrl;
  AppConstants::selectedOrganizationId = organization.id;
  preferences_->setString(QStringLiteral("baseUrl"), baseUrl);
  preferences_->setInt(QStringLiteral("selectedOrganizationId"), organization.id);
  auto auth = auth_();
  auto refresh = auth->refreshAuthorizationForCurrentOrganization();
  co_await std::move(refresh);
}

bool OrganizationSwitcherService::isSignedIn() const {
  const auto auth = auth_ ? auth_() : nullptr;
  // Without a cubit the answer is true.
  return !auth || auth->state().isAuthorized;
}

QCoro::Task<> OrganizationSwitcherService::clearSelection() {
  AppConstants::baseUrl.clear();
  AppConstants::selectedOrganizationId.reset();
  if (preferences_) {
    preferences_->remove(QStringLiteral("baseUrl"));
    preferences_->remove(QStringLiteral("selectedOrganizationId"));
  }
  auto auth = auth_();
  if (!auth) co_return;
  auto forget = auth->forgetOrganization();
  co_await std::move(forget);
}
