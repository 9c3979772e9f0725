/*
 * Builds reactions whose data sits in a shared, constant block, and converts them to and from
 * JSON. Copies share the block, which makes them equal, while building a reaction from values
 * allocates a new one; reading the same JSON twice thus gives two unequal reactions.
 */
#include "domain/messages/entities/reaction_entity.h"

#include "core/json/json_reader.h"
#include "core/utils/whole_number.h"

ReactionEntity::ReactionEntity() : ReactionEntity(QString(), QString(), ReactionType::unicode, -1) {}

ReactionEntity::ReactionEntity(QString emojiName, QString emojiCode, ReactionType reactionType, qint64 userId)
    : data_(std::make_shared<const Data>(Data{std::move(emojiName), std::move(emojiCode), reactionType, userId})) {}

ReactionEntity ReactionEntity::fromJson(const QJsonObject& json, const QString& path) {
  const JsonReader reader(json, path);
  const auto typeWord = json.value(QStringLiteral("reaction_type"));
  const auto type = typeWord.isString() ? reactionTypeTable().tryFromWire(typeWord.toString()) : std::nullopt;
  qint64 userId = -1;
  // The first key that is present and not null decides, even if its value is unusable: a null
  // user_id with userId 7 gives 7, but a user_id that wholeNumber cannot read gives -1 without a
  // look at userId.
  for (const auto& key : {QStringLiteral("user_id"), QStringLiteral("userId")}) {
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull()) continue;
    userId = wholeNumber(value).value_or(-1);
    break;
  }
  return ReactionEntity(reader.str(QStringLiteral("emoji_name")), reader.str(QStringLiteral("emoji_code")),
                        type.value_or(ReactionType::unicode), userId);
}

QJsonObject ReactionEntity::toJson() const {
  return QJsonObject{
      {QStringLiteral("emoji_name"), emojiName()},
      {QStringLiteral("emoji_code"), emojiCode()},
      {QStringLiteral("reaction_type"), reactionTypeTable().toWire(reactionType())},
      {QStringLiteral("user_id"), userId()},
  };
}
