/*
 * Accepts text as a number only after checking its characters one by one, then leaves the range
 * check to Qt.
 */
#include "domain/notifications/entities/payload_values.h"

std::optional<qint64> parseDecimalInteger(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // ASCII digits after an optional sign, nothing else.
  const qsizetype start = (trimmed.front() == u'-' || trimmed.front() == u'+') ? 1 : 0;
  // A lone "-" or "+" has no digits.
  if (start == trimmed.size()) return std::nullopt;
  for (qsizetype i = start; i < trimmed.size(); ++i) {
    if (trimmed[i] < u'0' || trimmed[i] > u'9') return std::nullopt;
  }
  bool ok = false;
  // Digits alone can still overflow: "9223372036854775808" passes the loop, but ok becomes false
  // here.
  const qint64 value = trimmed.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}
