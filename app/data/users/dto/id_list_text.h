#pragma once

#include "core/json/json_reader.h"
#include "core/utils/whole_number.h"

#include <QList>
#include <QString>
#include <QStringList>

// Ids as a JSON array text without blanks: "[4,9]".
inline QString idListText(const QList<qint64>& ids) {
  QStringList parts;
  parts.reserve(ids.size());
  for (qint64 id : ids) parts.append(QString::number(id));
  return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Every element a number, cut to a whole number; throws FormatException naming the element.
inline QList<qint64> wholeNumbers(const JsonArrayReader& array) {
  QList<qint64> out;
  out.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i) {
    const QJsonValue value = array.at(i);
    const auto number = wholeNumber(value);
    if (!number) {
      throw FormatException(array.indexPath(i), QStringLiteral("expected a number, got %1").arg(json_detail::typeName(value)));
    }
    out.append(*number);
  }
  return out;
}
