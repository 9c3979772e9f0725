#pragma once

#include "domain/organizations/entities/organization_entity.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class AuthCubit;
class PreferenceStore;

// Makes an organization the current one for every service: the main HTTP
// client, the credential lookups and the next start follow it. Then the
// sign-in state is re-evaluated for it.
class OrganizationSwitcherService {
 public:
  // Gives the application's AuthCubit; by default the container's.
  using AuthLookup = std::function<std::shared_ptr<AuthCubit>()>;

  explicit OrganizationSwitcherService(std::shared_ptr<PreferenceStore> preferences, AuthLookup auth = {});
  virtual ~OrganizationSwitcherService() = default;

  // Failures of the sign-in refresh pass on.
  virtual QCoro::Task<> selectOrganization(OrganizationEntity organization);
  // The current organization has credentials, as the last refresh found.
  virtual bool isSignedIn() const;
  // No organization is left: none is current, and the sign-in state forgets it.
  virtual QCoro::Task<> clearSelection();

 private:
  std::shared_ptr<PreferenceStore> preferences_;
  AuthLookup auth_;
};
