/*
 * Reads presence answers from JSON and maps them to domain entities. A PresenceDto holds up to two
 * details, and both the single-user answer and the answer for all users are built from it, the
 * latter with one per key. The entities take over the message and the presences but not the result
 * text or server timestamp.
 */
#include "data/users/dto/presence_dto.h"

#include "core/utils/whole_number.h"

PresenceDetailDto PresenceDetailDto::fromJson(const JsonReader& json) {
  PresenceDetailDto dto;
  // Uses the table that also produces the text sent by updatePresence, so a new status needs
  // adding in one place only.
  dto.status = json.enumValue(QStringLiteral("status"), presenceStatusTable());
  dto.timestamp = wholeNumber(json, QStringLiteral("timestamp"));
  dto.pushable = json.optBoolean(QStringLiteral("pushable"));
  return dto;
}

PresenceDto PresenceDto::fromJson(const JsonReader& json) {
  PresenceDto dto;
  // Each detail is optional on its own; with neither present the result is an empty PresenceDto
  // and not an error.
  if (const auto aggregated = json.optObject(QStringLiteral("aggregated"))) {
    dto.aggregated = PresenceDetailDto::fromJson(*aggregated);
  }
  if (const auto website = json.optObject(QStringLiteral("website"))) {
    dto.website = PresenceDetailDto::fromJson(*website);
  }
  return dto;
}

PresenceEntity PresenceDto::toEntity() const {
  PresenceEntity entity;
  if (aggregated) entity.aggregated = aggregated->toEntity();
  if (website) entity.website = website->toEntity();
  return entity;
}

UserPresenceResponseDto UserPresenceResponseDto::fromJson(const JsonReader& json) {
  UserPresenceResponseDto dto;
  // Assigning through the base reference fills only the inherited response fields and leaves the
  // members of this type to the lines below.
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  dto.presence = PresenceDto::fromJson(json.object(QStringLiteral("presence")));
  return dto;
}

UserPresenceResponseEntity UserPresenceResponseDto::toEntity() const {
  // The inner braces initialise the base part of the entity with the message.
  return UserPresenceResponseEntity{{msg}, presence.toEntity()};
}

PresencesResponseDto PresencesResponseDto::fromJson(const JsonReader& json) {
  PresencesResponseDto dto;
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  dto.serverTimestamp = json.number(QStringLiteral("server_timestamp"));
  const JsonReader presences = json.object(QStringLiteral("presences"));
  const QJsonObject& all = presences.json();
  for (auto it = all.begin(); it != all.end(); ++it) {
    // Looking the key up through the reader gives a JsonReader for the nested object, which
    // PresenceDto::fromJson needs. An exception in one entry fails the whole answer; an object
    // without entries gives an empty map.
    dto.presences.insert(it.key(), PresenceDto::fromJson(presences.object(it.key())));
  }
  return dto;
}

PresencesResponseEntity PresencesResponseDto::toEntity() const {
  PresencesResponseEntity entity{{msg}, {}};
  // Keys are carried over unchanged; only the values are converted.
  for (auto it = presences.begin(); it != presences.end(); ++it) entity.presences.insert(it.key(), it->toEntity());
  return entity;
}

UpdatePresenceResponseDto UpdatePresenceResponseDto::fromJson(const JsonReader& json) {
  UpdatePresenceResponseDto dto;
  static_cast<ResponseDto&>(dto) = ResponseDto::fromJson(json);
  // Stays none when the server sends no id. A caller can hand the value back as `lastUpdateId` in
  // a later updatePresence.
  dto.presenceLastUpdateId = optWholeNumber(json, QStringLiteral("presence_last_update_id"));
  return dto;
}
