#pragma once

#include "core/utils/ordered_id_set.h"

#include <QString>

// An organization to add, as the local data source takes it.
struct OrganizationRequestDto {
  QString name;
  QString icon;
  QString baseUrl;
  OrderedIdSet unreadMessages;

  friend bool operator==(const OrganizationRequestDto&, const OrganizationRequestDto&) = default;
};
