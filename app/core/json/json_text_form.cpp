/*
 * Converts a single JSON value to display text by switching on its type, with containers written
 * as compact JSON.
 */
#include "core/json/json_text_form.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

QString jsonTextForm(const QJsonValue& value, const QString& nullText) {
  switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
      // Whole numbers are printed from the integer, so every digit of a large id survives; the 'g'
      // format below may switch to an exponent. 2.5 is not whole and takes the second route.
      if (const auto whole = json_detail::asInteger(value)) return QString::number(*whole);
      return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
  }
  return nullText;
}
