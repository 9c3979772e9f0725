#pragma once

#include "domain/organizations/entities/organization_entity.h"

#include <QCoro/QCoroTask>

#include <memory>

class PreferenceStore;

// Makes an organization the current one for every service: the main HTTP
// client, the credential lookups and the next start follow it.
class OrganizationSwitcherService {
 public:
  explicit OrganizationSwitcherService(std::shared_ptr<PreferenceStore> preferences);
  virtual ~OrganizationSwitcherService() = default;

  virtual QCoro::Task<> selectOrganization(OrganizationEntity organization);

 private:
  std::shared_ptr<PreferenceStore> preferences_;
};
