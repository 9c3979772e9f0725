#pragma once

#include "core/json/json_reader.h"
#include "data/common/dto/response_dto.h"
#include "domain/users/entities/presence_entity.h"
#include "domain/users/entities/user_response_entities.h"

#include <QMap>
#include <QString>

#include <optional>

// One presence report: "status" one of "idle", "active", "offline"; "timestamp".
struct PresenceDetailDto {
  PresenceStatus status = PresenceStatus::offline;
  qint64 timestamp = 0;
  std::optional<bool> pushable;

  static PresenceDetailDto fromJson(const JsonReader& json);
  PresenceDetailEntity toEntity() const { return PresenceDetailEntity{status, timestamp}; }
};

// A user's presence; "aggregated" and "website" may be null or absent.
struct PresenceDto {
  std::optional<PresenceDetailDto> aggregated;
  std::optional<PresenceDetailDto> website;

  static PresenceDto fromJson(const JsonReader& json);
  PresenceEntity toEntity() const;
};

// The answer of GET "/users/{id}/presence".
struct UserPresenceResponseDto : ResponseDto {
  PresenceDto presence;

  static UserPresenceResponseDto fromJson(const JsonReader& json);
  UserPresenceResponseEntity toEntity() const;
};

// The answer of GET "/realm/presence": presences by e-mail address.
struct PresencesResponseDto {
  QString msg;
  QString result;
  double serverTimestamp = 0;
  QMap<QString, PresenceDto> presences;

  static PresencesResponseDto fromJson(const JsonReader& json);
  PresencesResponseEntity toEntity() const;
};

// The answer of POST "/users/me/presence".
struct UpdatePresenceResponseDto : ResponseDto {
  std::optional<qint64> presenceLastUpdateId;

  static UpdatePresenceResponseDto fromJson(const JsonReader& json);
  UpdatePresenceResponseEntity toEntity() const { return UpdatePresenceResponseEntity{{msg}, presenceLastUpdateId}; }
};
