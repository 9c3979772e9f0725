#pragma once

#include "core/json/json_reader.h"
#include "domain/messages/entities/recipient_entity.h"

#include <QString>

#include <optional>

// A direct-message recipient as the server sends it (also in typing events).
struct RecipientDto {
  QString email;
  qint64 userId = -1;
  std::optional<QString> fullName;

  // Strict: the id is "id", else "user_id", else -1, and must be an integer;
  // "email" is required, "full_name" optional.
  static RecipientDto fromJson(const JsonReader& json);
  // An absent full name becomes the empty text.
  RecipientEntity toEntity() const;
};
