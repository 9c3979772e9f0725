#pragma once

#include "data/users/dto/id_list_text.h"
#include "domain/users/entities/presence_status.h"

#include <QList>
#include <QString>

#include <optional>

// Which users to list; none asks for all.
struct UsersRequestDto {
  std::optional<QList<qint64>> userIds;

  // "[3,17]" for the ids 3 and 17, "[]" for an empty list, none for none.
  std::optional<QString> userIdsString() const {
    if (!userIds) return std::nullopt;
    return idListText(*userIds);
  }
};

struct UserStatusRequestDto {
  qint64 userId = 0;
};

struct UserPresenceRequestDto {
  qint64 userId = 0;
};

// The own status; parts that are none are not sent.
struct UpdateMyStatusRequestDto {
  std::optional<QString> statusText;
  std::optional<QString> emojiName;
  std::optional<QString> emojiCode;
};

struct UpdatePresenceRequestDto {
  std::optional<qint64> lastUpdateId;
  bool newUserInput = false;
  bool pingOnly = false;
  PresenceStatus status = PresenceStatus::active;
};
