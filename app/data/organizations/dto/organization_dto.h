#pragma once

#include "core/utils/ordered_id_set.h"
#include "domain/organizations/entities/organization_entity.h"

#include <QString>

#include <optional>

// One organization between the local data source and the repository.
struct OrganizationDto {
  qint64 id = 0;
  QString name;
  QString icon;
  QString baseUrl;  // as read from the row
  OrderedIdSet unreadMessages;
  std::optional<QString> meetingUrl;
  std::optional<QString> emojiServerUrl;
  std::optional<qint64> maxStreamNameLength;
  std::optional<qint64> maxStreamDescriptionLength;

  // The base URL loses one trailing "/".
  OrganizationEntity toEntity() const {
    return OrganizationEntity{id,
                              name,
                              icon,
                              baseUrl.endsWith(QLatin1Char('/')) ? baseUrl.chopped(1) : baseUrl,
                              unreadMessages,
                              meetingUrl,
                              emojiServerUrl,
                              maxStreamNameLength,
                              maxStreamDescriptionLength};
  }

  friend bool operator==(const OrganizationDto&, const OrganizationDto&) = default;
};
