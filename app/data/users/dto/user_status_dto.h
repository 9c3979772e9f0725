#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/users/entities/user_status_entity.h"

#include <QString>

#include <optional>

// A user's status; each part may be null or absent.
struct UserStatusDto {
  std::optional<QString> emojiCode;
  std::optional<QString> emojiName;
  std::optional<QString> statusText;

  static UserStatusDto fromJson(const JsonReader& json);
  UserStatusEntity toEntity() const { return UserStatusEntity{emojiName, emojiCode, statusText}; }
};

// The answer of GET "/users/{id}/status".
struct UserStatusResponseDto : ResponseDto {
  UserStatusDto status;

  static UserStatusResponseDto fromJson(const JsonReader& json);
};
