#pragma once

#include "core/enums/reaction_type.h"
#include "core/json/json_reader.h"
#include "domain/messages/entities/reaction_entity.h"

#include <QString>

// One reaction as the server sends it.
struct ReactionDto {
  QString emojiName;
  QString emojiCode;
  ReactionType reactionType = ReactionType::unicode;
  qint64 userId = 0;

  // Strict: all four keys required; "reaction_type" must be a known wire word.
  static ReactionDto fromJson(const JsonReader& json);
  ReactionEntity toEntity() const;
};
