#pragma once

#include "core/utils/ordered_id_set.h"

#include <QString>

#include <optional>

// A chat server the user has added.
struct OrganizationEntity {
  qint64 id = 0;
  QString name;
  // An absolute address or a path on the server.
  QString icon;
  // Without a trailing "/".
  QString baseUrl;
  OrderedIdSet unreadMessages;
  std::optional<QString> meetingUrl;
  std::optional<QString> emojiServerUrl;
  std::optional<qint64> maxStreamNameLength;
  std::optional<qint64> maxStreamDescriptionLength;

  // The icon's address: the icon itself when it is absolute, else the base URL followed by it.
  QString imageUrl() const;

  friend bool operator==(const OrganizationEntity&, const OrganizationEntity&) = default;
};
