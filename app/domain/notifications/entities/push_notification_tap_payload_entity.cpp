/*
 * Reads a push notification's payload from loosely typed JSON and writes it back in a fixed key
 * order. Reading sends every field but the kind through one of two helpers, for numbers or for
 * texts, which turn unusable input into nullopt instead of failing. Writing draws on one ordered
 * list of entries, shared by the object form and the text form, so a new field must be added to
 * that list and to fromJson. Decoding raw text into an object is a separate step that comes before
 * fromJson.
 */
#include "domain/notifications/entities/push_notification_tap_payload_entity.h"

#include "core/utils/whole_number.h"
#include "core/json/json_text_form.h"
#include "domain/notifications/entities/payload_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <utility>

namespace {

// JSON numbers and other values take different paths: the number 4.5 is truncated to 4, while the
// string "4.5" gives nullopt because the decimal parser rejects the point. The string " 42 " gives
// 42.
std::optional<qint64> lenientNumber(const QJsonValue& value) {
  if (value.isDouble()) return wholeNumber(value);
  return parseDecimalInteger(jsonTextForm(value));
}

std::optional<QString> lenientText(const QJsonValue& value) {
  QString text = jsonTextForm(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Writes null rather than leaving the entry out, so the output has the same keys whatever is
// missing.
template <class T>
QJsonValue orNull(const std::optional<T>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The entries in the order they are written.
QList<std::pair<QString, QJsonValue>> entries(const PushNotificationTapPayloadEntity& p) {
  // organizationId and userId are not optional, so an unknown one is written as -1, not as null.
  return {
      {QStringLiteral("organizationId"), p.organizationId},
      {QStringLiteral("kind"), pushMessageKindWireWord(p.kind)},
      {QStringLiteral("messageId"), orNull(p.messageId)},
      {QStringLiteral("senderId"), orNull(p.senderId)},
      {QStringLiteral("senderFullName"), orNull(p.senderFullName)},
      {QStringLiteral("content"), orNull(p.content)},
      {QStringLiteral("streamId"), orNull(p.streamId)},
      {QStringLiteral("topic"), orNull(p.topic)},
      {QStringLiteral("userId"), p.userId},
  };
}

// One JSON value as compact text, escaped by the JSON writer.
QByteArray encodeValue(const QJsonValue& value) {
  // The value is wrapped in an array because a QJsonDocument holds only an array or an object at
  // its root. Compact output adds no spaces or newline, so cutting one byte at each end leaves the
  // value: [42] is four bytes, and mid(1, 2) gives 42.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

PushNotificationTapPayloadEntity PushNotificationTapPayloadEntity::fromJson(const QJsonObject& json) {
  const auto number = [&json](const char* key) { return lenientNumber(json.value(QLatin1String(key))); };
  const auto text = [&json](const char* key) { return lenientText(json.value(QLatin1String(key))); };
  PushNotificationTapPayloadEntity payload;
  // After this, a missing or unreadable id can't be told from a payload that really holds -1.
  payload.organizationId = number("organizationId").value_or(-1);
  payload.kind = pushMessageKindFromJson(json.value(QLatin1String("kind")));
  payload.messageId = number("messageId");
  payload.senderId = number("senderId");
  payload.senderFullName = text("senderFullName");
  payload.content = text("content");
  payload.streamId = number("streamId");
  payload.topic = text("topic");
  payload.userId = number("userId").value_or(-1);
  return payload;
}

QJsonObject PushNotificationTapPayloadEntity::toJson() const {
  QJsonObject json;
  for (const auto& [key, value] : entries(*this)) json.insert(key, value);
  return json;
}

QString PushNotificationTapPayloadEntity::toJsonString() const {
  // QJsonObject sorts its keys, so the text is written by hand.
  QByteArray out = "{";
  bool first = true;
  for (const auto& [key, value] : entries(*this)) {
    if (!first) out += ',';
    first = false;
    out += encodeValue(key);
    out += ':';
    out += encodeValue(value);
  }
  out += '}';
  return QString::fromUtf8(out);
}

std::optional<QJsonObject> tryDecodePayloadMap(const QString& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  // Valid JSON is not enough: "[1]" parses without error but is no object, so it gives nullopt as
  // well.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}
