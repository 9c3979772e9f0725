#pragma once

// JSON numbers taken as whole numbers: a fraction is truncated toward zero,
// a value beyond the range of qint64 is clamped to it.

#include "core/json/json_reader.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// nullopt when the value is not a number.
std::optional<qint64> wholeNumber(const QJsonValue& value);

// Required: throws FormatException naming the key path when the key is
// missing, null or not a number.
qint64 wholeNumber(const JsonReader& reader, const QString& key);

// Absent or null gives nullopt; a value that is not a number throws.
std::optional<qint64> optWholeNumber(const JsonReader& reader, const QString& key);
