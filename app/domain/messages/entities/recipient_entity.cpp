/*
 * Converts one conversation participant between JSON and its fields, accepting three spellings of
 * the id key but writing one, "userId", which fromJson reads back.
 */
#include "domain/messages/entities/recipient_entity.h"

#include "core/utils/whole_number.h"

RecipientEntity RecipientEntity::fromJson(const QJsonObject& json) {
  RecipientEntity recipient;
  // The order decides: with id 5 and user_id 9 the result is 5, while a null id passes the turn to
  // user_id.
  for (const auto& key : {QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("userId")}) {
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull()) continue;
    recipient.userId = wholeNumber(value).value_or(-1);
    break;
  }
  recipient.email = json.value(QStringLiteral("email")).toString();
  recipient.fullName = json.value(QStringLiteral("full_name")).toString();
  return recipient;
}

QJsonObject RecipientEntity::toJson() const {
  return QJsonObject{
      {QStringLiteral("email"), email},
      {QStringLiteral("userId"), userId},
      {QStringLiteral("full_name"), fullName},
  };
}
