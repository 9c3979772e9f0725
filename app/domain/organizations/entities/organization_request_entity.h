/*
 * Carries what is known of an organization before it has an id, and converts it for the data
 * layer.
 */
#pragma once

#include "core/utils/ordered_id_set.h"
#include "data/organizations/dto/organization_request_dto.h"

#include <QString>

// An organization to add.
struct OrganizationRequestEntity {
  QString name;
  QString icon;
  QString baseUrl;
  OrderedIdSet unreadMessages;

  // The values are matched by position, so reordering the DTO's strings would compile and mix them
  // up.
  OrganizationRequestDto toDto() const { return OrganizationRequestDto{name, icon, baseUrl, unreadMessages}; }

  friend bool operator==(const OrganizationRequestEntity&, const OrganizationRequestEntity&) = default;
};
