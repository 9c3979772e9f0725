/*
 * Turns a message's recipient field from JSON into one of two alternatives held in a variant, and
 * back again. The shape of the JSON picks the alternative, and writing visits whichever one is
 * held, so a string returns as a string and an array as an array. The getters throw on the wrong
 * kind, so callers ask isStream() or isDirect() first.
 */
#include "domain/messages/entities/display_recipient.h"

#include "core/json/json_reader.h"

#include <QJsonArray>

#include <stdexcept>

QJsonValue DirectMessageRecipients::toJson() const {
  QJsonArray array;
  for (const auto& recipient : recipients) array.append(recipient.toJson());
  return array;
}

void DisplayRecipient::throwUnsupported(const QJsonValue& json, const QString& path) {
  // An absent key reads like null.
  const QString type = json.isUndefined() ? QStringLiteral("null") : json_detail::typeName(json);
  throw FormatException(path, QStringLiteral("Unsupported display_recipient format: ") + type);
}

DisplayRecipient DisplayRecipient::fromJson(const QJsonValue& json, const QString& path) {
  if (json.isString()) return StreamDisplayRecipient{json.toString()};
  if (!json.isArray()) throwUnsupported(json, path);
  // An empty array passes and gives a direct recipient with no participants; null or an absent key
  // has already thrown above.
  const JsonArrayReader array(json.toArray(), path);
  DirectMessageRecipients direct;
  direct.recipients.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i) {
    direct.recipients.append(RecipientEntity::fromJson(array.object(i).json()));
  }
  return direct;
}

const QList<RecipientEntity>& DisplayRecipient::recipients() const {
  if (const auto* direct = std::get_if<DirectMessageRecipients>(&value_)) return direct->recipients;
  throw std::logic_error("DisplayRecipient is not direct message");
}

const QString& DisplayRecipient::streamName() const {
  if (const auto* stream = std::get_if<StreamDisplayRecipient>(&value_)) return stream->streamName;
  throw std::logic_error("DisplayRecipient is not a stream");
}

QJsonValue DisplayRecipient::toJson() const {
  return std::visit([](const auto& recipient) { return recipient.toJson(); }, value_);
}
