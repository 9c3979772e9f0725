#pragma once

// One column of a companion: absent (not written) or present (written; for a
// nullable column the present value may be nullopt, which writes NULL).

#include "data/database/sql_value.h"

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

template <class T>
class Value {
public:
  Value() = default;
  template <class U>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, Value>)
  Value(U&& v) : value_(std::in_place, std::forward<U>(v)) {}

  static Value absent() { return Value(); }

  bool present() const { return value_.has_value(); }
  const T& value() const { return *value_; }

  friend bool operator==(const Value&, const Value&) = default;

private:
  std::optional<T> value_;
};

// Appends the column when its value is present, converted by toSql.
template <class T, class ToSql>
void appendColumn(QList<SqlColumnValue>& out, const char* column, const Value<T>& value, ToSql toSql) {
  if (value.present()) out.append({QString::fromLatin1(column), toSql(value.value())});
}

template <class T>
void appendColumn(QList<SqlColumnValue>& out, const char* column, const Value<T>& value) {
  appendColumn(out, column, value, [](const T& v) { return SqlValue(v); });
}
