/*
 * Builds the typed form of a push message from its JSON data map, in which numbers arrive as
 * texts. Helpers read a text by key and parse it as a decimal integer, and a text that does not
 * parse ends the whole conversion with a FormatException carrying the key's path.
 */
#include "data/notifications/dto/push_data_dto.h"

#include "core/json/json_reader.h"
#include "core/json/json_text_form.h"
#include "domain/notifications/entities/payload_values.h"

namespace {

qint64 parseRequired(const JsonReader& reader, const QString& key, const QString& text) {
  if (const auto value = parseDecimalInteger(text)) return *value;
  throw FormatException(reader.keyPath(key), QStringLiteral("not an integer: \"%1\"").arg(text));
}

qint64 requiredNumber(const JsonReader& reader, const QString& key) {
  return parseRequired(reader, key, reader.str(key));
}

// Absent or null gives the fallback.
qint64 optionalNumber(const JsonReader& reader, const QString& key, qint64 fallback) {
  // Only a missing value gives the fallback: without "user_id" the result is -1, but with "abc"
  // under it this throws.
  const auto text = reader.optStr(key);
  return text ? parseRequired(reader, key, *text) : fallback;
}

}  // namespace

PushDataDto PushDataDto::fromJson(const QJsonObject& data) {
  const JsonReader reader(data);
  PushDataDto dto;
  // Read from the raw object, so a missing key reaches the conversion as an undefined value.
  dto.kind = pushMessageKindFromJson(data.value(QStringLiteral("kind")));
  const QString streamKey = reader.optValue(QStringLiteral("stream_id")) ? QStringLiteral("stream_id")
                                                                         : QStringLiteral("steram_id");
  dto.streamId = optionalNumber(reader, streamKey, -1);
  dto.userId = optionalNumber(reader, QStringLiteral("user_id"), -1);
  dto.senderFullName = reader.str(QStringLiteral("sender_full_name"));
  dto.messageId = requiredNumber(reader, QStringLiteral("tavrel_message_id"));
  dto.realmUrl = reader.optStr(QStringLiteral("realm_url"));
  // Called only for its check; the parsed time is dropped.
  requiredNumber(reader, QStringLiteral("time"));
  dto.senderId = requiredNumber(reader, QStringLiteral("sender_id"));
  dto.content = jsonTextForm(data.value(QStringLiteral("content")));
  dto.topic = reader.optStr(QStringLiteral("topic"));
  (void)reader.optStr(QStringLiteral("stream"));
  return dto;
}
