/*
 * Writes the ids by hand as JSON text and reads them back leniently through Qt's parser, so
 * unusable text or elements are dropped without an error.
 */
#include "data/database/unread_messages_converter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

QString UnreadMessagesConverter::toSql(const OrderedIdSet& ids) {
  QString out = QStringLiteral("[");
  bool first = true;
  for (qint64 id : ids) {
    if (!first) out += QLatin1Char(',');
    out += QString::number(id);
    first = false;
  }
  out += QLatin1Char(']');
  return out;
}

OrderedIdSet UnreadMessagesConverter::fromSql(const QString& text) {
  OrderedIdSet ids;
  if (text.isEmpty()) return ids;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return ids;
  for (const QJsonValue& v : doc.array()) {
    if (!v.isDouble()) continue;
    // The truncated number serves the range check and is the fallback below: 5.9 has no exact
    // integer form, so toInteger returns the 5 it was given.
    const double number = std::trunc(v.toDouble());
    // Numbers outside the 64-bit range are not message ids.
    if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18) continue;
    // A whole number keeps its exact 64-bit value.
    ids.insert(v.toInteger(qint64(number)));
  }
  return ids;
}
