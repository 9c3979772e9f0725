#pragma once

// Lenient conversions of loosely typed payload values.

#include <QString>

#include <optional>

// A decimal integer with an optional sign, surrounding spaces ignored;
// nullopt for anything else, including a value beyond the range of qint64.
std::optional<qint64> parseDecimalInteger(const QString& text);
