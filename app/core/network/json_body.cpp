#include "core/network/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QJsonValue parseJsonBody(const QByteArray& body) {
  if (body.trimmed().isEmpty()) return QJsonValue(QJsonValue::Null);
  // Wrapped in an array so scalars parse as well.
  QJsonParseError error;
  const auto doc = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
    return QJsonValue(QJsonValue::Undefined);
  }
  return doc.array().first();
}

QByteArray encodeJsonBody(const QJsonValue& value) {
  if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  if (value.isUndefined()) return "null";
  const auto wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}
