#pragma once

// Lenient conversions of loosely typed payload values.

#include <QJsonValue>
#include <QString>

#include <optional>

// The value as text: a string as is, numbers and booleans in their usual
// form, arrays and objects as compact JSON; absent or null gives "".
QString payloadTextForm(const QJsonValue& value);

// A decimal integer with an optional sign, surrounding spaces ignored;
// nullopt for anything else, including a value beyond the range of qint64.
std::optional<qint64> parseDecimalInteger(const QString& text);
