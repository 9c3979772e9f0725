#pragma once

#include "domain/organizations/entities/organization_entity.h"
#include "domain/users/entities/user_entity.h"

#include <QList>

#include <optional>

// No equality on purpose: every emitted state counts as a change.
struct OrganizationsState {
  // The stored organizations in the database's order.
  QList<OrganizationEntity> organizations;
  // What the views follow; the services follow AppConstants.
  std::optional<qint64> selectedOrganizationId;
  // The signed-in user of the current organization, as the profile last loaded it.
  std::optional<UserEntity> selfUser;
  // Whether the stored list has been read at least once.
  bool isLoaded = false;
};
