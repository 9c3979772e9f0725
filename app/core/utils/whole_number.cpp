/*
 * Turns JSON numbers into qint64; both keyed readers share one helper, so they differ only in
 * whether a missing or null value throws or gives nullopt.
 */
#include "core/utils/whole_number.h"

#include <cmath>
#include <limits>

std::optional<qint64> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  // An integer returned here skips the double, which cannot tell 9007199254740993 from
  // 9007199254740992.
  if (const auto exact = json_detail::asInteger(value)) return exact;
  const double d = std::trunc(value.toDouble());
  // 2^63 is exactly representable; anything at or past it is out of range.
  constexpr double kLimit = 9223372036854775808.0;
  if (d >= kLimit) return std::numeric_limits<qint64>::max();
  // -2^63 itself fits qint64, so only values below it are clamped; casting an out-of-range double
  // would be undefined behaviour.
  if (d < -kLimit) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(d);
}

namespace {

qint64 readWholeNumber(const QJsonValue& value, const JsonReader& reader, const QString& key) {
  if (const auto number = wholeNumber(value)) return *number;
  throw FormatException(reader.keyPath(key),
                        QStringLiteral("expected a number, got %1").arg(json_detail::typeName(value)));
}

}  // namespace

qint64 wholeNumber(const JsonReader& reader, const QString& key) {
  return readWholeNumber(reader.value(key), reader, key);
}

std::optional<qint64> optWholeNumber(const JsonReader& reader, const QString& key) {
  const auto value = reader.optValue(key);
  if (!value) return std::nullopt;
  return readWholeNumber(*value, reader, key);
}
