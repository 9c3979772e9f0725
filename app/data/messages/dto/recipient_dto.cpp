/*
 * Reads a direct-message participant whose id may arrive under either of two keys, and flattens it
 * into an entity.
 */
#include "data/messages/dto/recipient_dto.h"

RecipientDto RecipientDto::fromJson(const JsonReader& json) {
  RecipientDto dto;
  auto id = json.optInteger(QStringLiteral("id"));
  // Tests presence, not value: an "id" of 0 is kept and "user_id" is not consulted.
  if (!id) id = json.optInteger(QStringLiteral("user_id"));
  dto.userId = id.value_or(-1);
  dto.email = json.str(QStringLiteral("email"));
  dto.fullName = json.optStr(QStringLiteral("full_name"));
  return dto;
}

RecipientEntity RecipientDto::toEntity() const {
  return RecipientEntity{userId, email, fullName.value_or(QString())};
}
