#include "services/organizations/organization_switcher_service.h"

#include "core/config/app_constants.h"
#include "core/preferences/preference_store.h"

OrganizationSwitcherService::OrganizationSwitcherService(std::shared_ptr<PreferenceStore> preferences)
    : preferences_(std::move(preferences)) {}

QCoro::Task<> OrganizationSwitcherService::selectOrganization(OrganizationEntity organization) {
  const QString baseUrl = organization.baseUrl.trimmed();
  AppConstants::baseUrl = baseUrl;
  AppConstants::selectedOrganizationId = organization.id;
  preferences_->setString(QStringLiteral("baseUrl"), baseUrl);
  preferences_->setInt(QStringLiteral("selectedOrganizationId"), organization.id);
  co_return;
}
