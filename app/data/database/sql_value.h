/*
 * Holds one SQLite value as a variant of five storage types, and a row as a list of such values
 * beside its column names. Parameters enter through the implicit SqlValue constructors. Results
 * leave through SqlRow's getters, which accept an index or a name, look the value up with at() and
 * hand it to a strict converter.
 */
#pragma once

// Values bound to statement parameters and read from result rows.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

class SqlValue {
public:
  using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

  SqlValue() = default;  // NULL
  SqlValue(std::nullptr_t) {}
  SqlValue(std::nullopt_t) {}
  SqlValue(int v) : storage_(qint64(v)) {}
  SqlValue(qint64 v) : storage_(v) {}
  SqlValue(bool v) : storage_(qint64(v ? 1 : 0)) {}
  SqlValue(double v) : storage_(v) {}
  SqlValue(const QString& v) : storage_(v) {}
  // Without this overload a string literal would convert to bool and be stored as 1. A null
  // pointer gives empty text, not NULL.
  SqlValue(const char* v) : storage_(QString::fromUtf8(v)) {}
  SqlValue(const QByteArray& v) : storage_(v) {}  // bound as a blob
  // An empty optional becomes NULL; a filled one goes through the constructor for T, so an
  // optional int of 5 is stored as qint64 5.
  template <class T>
  SqlValue(const std::optional<T>& v) : SqlValue(v ? SqlValue(*v) : SqlValue()) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
  const Storage& storage() const { return storage_; }

  // The storage type counts as well: SqlValue(1) differs from SqlValue(1.0). Two NULLs are equal
  // here, unlike in SQL.
  friend bool operator==(const SqlValue&, const SqlValue&) = default;

private:
  Storage storage_;
};

using SqlParams = QList<SqlValue>;

// One row of a result. Getters throw SqlException on a NULL (non-opt getters),
// a wrong storage class or an unknown column.
class SqlRow {
public:
  // The names pointer must not be null, and the list needs one name per value in the same order,
  // because a lookup by name uses the name's position to index the values.
  SqlRow(std::shared_ptr<const QStringList> names, QList<SqlValue> values)
      : names_(std::move(names)), values_(std::move(values)) {}

  qsizetype size() const { return values_.size(); }
  const QStringList& columnNames() const { return *names_; }
  const SqlValue& at(qsizetype i) const;
  const SqlValue& at(const QString& column) const;

  template <class K> bool isNull(const K& column) const { return at(column).isNull(); }
  template <class K> qint64 integer(const K& column) const { return toInteger(at(column), describe(column)); }
  template <class K> double real(const K& column) const { return toReal(at(column), describe(column)); }
  template <class K> QString text(const K& column) const { return toText(at(column), describe(column)); }
  template <class K> QByteArray blob(const K& column) const { return toBlob(at(column), describe(column)); }

  // Only NULL gives nullopt; a wrong type or an unknown column still throws.
  template <class K> std::optional<qint64> optInteger(const K& column) const {
    const auto& v = at(column);
    if (v.isNull()) return std::nullopt;
    return toInteger(v, describe(column));
  }
  template <class K> std::optional<double> optReal(const K& column) const {
    const auto& v = at(column);
    if (v.isNull()) return std::nullopt;
    return toReal(v, describe(column));
  }
  template <class K> std::optional<QString> optText(const K& column) const {
    const auto& v = at(column);
    if (v.isNull()) return std::nullopt;
    return toText(v, describe(column));
  }

private:
  static qint64 toInteger(const SqlValue& v, const QString& column);
  static double toReal(const SqlValue& v, const QString& column);
  static QString toText(const SqlValue& v, const QString& column);
  static QByteArray toBlob(const SqlValue& v, const QString& column);
  QString describe(qsizetype i) const;
  QString describe(const QString& column) const { return column; }
  QString describe(const char* column) const { return QString::fromUtf8(column); }

  std::shared_ptr<const QStringList> names_;
  QList<SqlValue> values_;
};

// One column written by an insert or update.
struct SqlColumnValue {
  QString column;
  SqlValue value;
};
