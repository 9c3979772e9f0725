/*
 * Request values of the users area, each turning itself into its transport counterpart with toDto.
 * The DTOs are filled by position, so the argument order here must follow theirs.
 */
#pragma once

#include "data/users/dto/users_request_dto.h"
#include "domain/users/entities/presence_status.h"

#include <QList>
#include <QString>

#include <optional>

// Which users to list; none asks for all.
struct UsersRequestEntity {
  std::optional<QList<qint64>> userIds;

  UsersRequestDto toDto() const { return UsersRequestDto{userIds}; }
};

struct UserStatusRequestEntity {
  qint64 userId = 0;

  UserStatusRequestDto toDto() const { return UserStatusRequestDto{userId}; }
};

struct UserPresenceRequestEntity {
  qint64 userId = 0;

  UserPresenceRequestDto toDto() const { return UserPresenceRequestDto{userId}; }
};

struct UpdateMyStatusRequestEntity {
  std::optional<QString> statusText;
  std::optional<QString> emojiCode;
  std::optional<QString> emojiName;

  // The emoji name goes before the code, the reverse of the fields above. All three share one
  // type, so a swapped pair would still compile.
  UpdateMyStatusRequestDto toDto() const { return UpdateMyStatusRequestDto{statusText, emojiName, emojiCode}; }
};

struct UpdatePresenceRequestEntity {
  std::optional<qint64> lastUpdateId;
  bool newUserInput = false;
  bool pingOnly = false;
  PresenceStatus status = PresenceStatus::active;

  UpdatePresenceRequestDto toDto() const { return UpdatePresenceRequestDto{lastUpdateId, newUserInput, pingOnly, status}; }
};
