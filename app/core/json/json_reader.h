#pragma once

// Strict readers over QJsonObject/QJsonArray: every required getter throws
// FormatException naming the full key path on a missing key, a null or a
// wrong type; optional getters treat absent and null alike but still reject
// a wrong type.

#include "core/json/enum_table.h"
#include "core/json/format_exception.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <utility>

class JsonArrayReader;

class JsonReader {
public:
  // Throws FormatException when the bytes are not a JSON object.
  static JsonReader parse(const QByteArray& bytes);

  explicit JsonReader(QJsonObject object, QString path = QStringLiteral("$"));

  QString str(const QString& key) const;
  qint64 integer(const QString& key) const;
  double number(const QString& key) const;
  bool boolean(const QString& key) const;
  JsonReader object(const QString& key) const;
  JsonArrayReader array(const QString& key) const;
  QJsonValue value(const QString& key) const;

  std::optional<QString> optStr(const QString& key) const;
  std::optional<qint64> optInteger(const QString& key) const;
  std::optional<double> optNumber(const QString& key) const;
  std::optional<bool> optBoolean(const QString& key) const;
  std::optional<JsonReader> optObject(const QString& key) const;
  std::optional<JsonArrayReader> optArray(const QString& key) const;
  std::optional<QJsonValue> optValue(const QString& key) const;

  template <class E>
  E enumValue(const QString& key, const EnumTable<E>& table) const {
    return table.fromWire(str(key), keyPath(key));
  }

  template <class E>
  std::optional<E> optEnumValue(const QString& key, const EnumTable<E>& table) const {
    const auto word = optStr(key);
    if (!word) return std::nullopt;
    return table.fromWire(*word, keyPath(key));
  }

  bool has(const QString& key) const { return object_.contains(key); }
  const QJsonObject& json() const { return object_; }
  const QString& path() const { return path_; }
  QString keyPath(const QString& key) const { return path_ + QLatin1Char('.') + key; }

private:
  // The value under key, or nullopt when absent or null.
  std::optional<QJsonValue> present(const QString& key) const;
  QJsonValue required(const QString& key) const;

  QJsonObject object_;
  QString path_;
};

class JsonArrayReader {
public:
  // Throws FormatException when the bytes are not a JSON array.
  static JsonArrayReader parse(const QByteArray& bytes);

  explicit JsonArrayReader(QJsonArray array, QString path = QStringLiteral("$"));

  qsizetype size() const { return array_.size(); }
  bool isEmpty() const { return array_.isEmpty(); }

  // Element i, present and not null.
  QJsonValue at(qsizetype i) const;
  JsonReader object(qsizetype i) const;
  JsonArrayReader array(qsizetype i) const;
  QString str(qsizetype i) const;
  qint64 integer(qsizetype i) const;
  double number(qsizetype i) const;
  bool boolean(qsizetype i) const;

  // f applied to each element, which must all be objects.
  template <class F>
  auto map(F f) const {
    using R = std::invoke_result_t<F, JsonReader>;
    QList<R> out;
    out.reserve(array_.size());
    for (qsizetype i = 0; i < array_.size(); ++i) out.append(f(object(i)));
    return out;
  }

  QList<qint64> integers() const;
  QStringList strings() const;

  const QJsonArray& json() const { return array_; }
  const QString& path() const { return path_; }
  QString indexPath(qsizetype i) const;

private:
  QJsonArray array_;
  QString path_;
};

namespace json_detail {
// The JSON type name used in error messages.
QString typeName(const QJsonValue& value);
// An integral JSON number as qint64; nullopt for anything else.
std::optional<qint64> asInteger(const QJsonValue& value);
}  // namespace json_detail
