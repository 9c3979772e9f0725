/*
 * Reads one reaction from JSON and turns it into its entity; the type word is resolved through a
 * table while parsing, so the conversion copies four ready values.
 */
#include "data/messages/dto/reaction_dto.h"

#include "core/utils/whole_number.h"

ReactionDto ReactionDto::fromJson(const JsonReader& json) {
  ReactionDto dto;
  dto.emojiName = json.str(QStringLiteral("emoji_name"));
  dto.emojiCode = json.str(QStringLiteral("emoji_code"));
  dto.reactionType = json.enumValue(QStringLiteral("reaction_type"), reactionTypeTable());
  dto.userId = wholeNumber(json, QStringLiteral("user_id"));
  return dto;
}

ReactionEntity ReactionDto::toEntity() const {
  return ReactionEntity(emojiName, emojiCode, reactionType, userId);
}
