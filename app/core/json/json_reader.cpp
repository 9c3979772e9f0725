/*
 * Turns raw bytes or Qt JSON values into typed C++ values, and raises FormatException as soon as
 * the shape differs from what the caller asked for. A getter first looks its value up, through
 * required(), present() or at(), and then hands it to one of the read helpers, which checks the
 * type before converting. Nested readers receive the path of their parent plus one key or index,
 * so reading sender_id from the fourth message reports "$.messages[3].sender_id". The readers keep
 * no state besides their JSON and that path.
 */
#include "core/json/json_reader.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

namespace json_detail {

// Undefined is what Qt returns for a value that does not exist, hence the word "nothing" after the
// switch. Without a default label the compiler can still warn when an enum value is not handled.
QString typeName(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
  }
  return QStringLiteral("nothing");
}

// Strings and booleans are refused before any conversion. For 2.5 the first call returns kMin and
// the second returns 0, so the result is nullopt; for 7 the first call already returns 7.
std::optional<qint64> asInteger(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  // toInteger() gives the default for a fraction or an out-of-range number;
  // two different defaults tell a real minimum apart from a refusal.
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  const qint64 first = value.toInteger(kMin);
  if (first != kMin) return first;
  // Only a number that really is the minimum gives kMin here, because a refused conversion would
  // now return 0.
  if (value.toInteger(0) == kMin) return kMin;
  return std::nullopt;
}

}  // namespace json_detail

namespace {

// The path argument is a callable so the path string is only built on failure.
template <class P>
[[noreturn]] void throwType(P&& path, const char* expected, const QJsonValue& got) {
  // This is where the path callable finally runs, so successful reads never pay for joining
  // strings.
  throw FormatException(path(), QStringLiteral("expected %1, got %2")
                                    .arg(QLatin1String(expected), json_detail::typeName(got)));
}

// The helpers from here on check the type before converting, because Qt's own conversions quietly
// return a default such as an empty string or 0 on a mismatch.
template <class P>
QString readString(const QJsonValue& v, P&& path) {
  if (!v.isString()) throwType(path, "a string", v);
  return v.toString();
}

template <class P>
qint64 readInteger(const QJsonValue& v, P&& path) {
  if (auto i = json_detail::asInteger(v)) return *i;
  // A fraction or an out-of-range number has the right JSON type, so the message shows the value
  // itself: 2.5 gives "expected an integer, got 2.5" instead of "got number".
  if (v.isDouble()) throw FormatException(path(), QStringLiteral("expected an integer, got %1").arg(v.toDouble()));
  throwType(path, "an integer", v);
}

template <class P>
double readNumber(const QJsonValue& v, P&& path) {
  // isDouble() holds for every JSON number, so 5 is accepted here and comes back as 5.0. Integers
  // beyond 2^53 may lose their last digits in the conversion.
  if (!v.isDouble()) throwType(path, "a number", v);
  return v.toDouble();
}

template <class P>
bool readBoolean(const QJsonValue& v, P&& path) {
  if (!v.isBool()) throwType(path, "a boolean", v);
  return v.toBool();
}

template <class P>
QJsonObject readObject(const QJsonValue& v, P&& path) {
  if (!v.isObject()) throwType(path, "an object", v);
  return v.toObject();
}

template <class P>
QJsonArray readArray(const QJsonValue& v, P&& path) {
  if (!v.isArray()) throwType(path, "an array", v);
  return v.toArray();
}

// Shared by both parse() functions. It checks only the syntax and leaves the kind of root to the
// caller; a syntax error is reported at the root path "$" with the offset Qt gives.
QJsonDocument parseDocument(const QByteArray& bytes) {
  QJsonParseError error{};
  auto doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) {
    throw FormatException(QStringLiteral("$"), QStringLiteral("invalid JSON at offset %1: %2")
                                                  .arg(error.offset)
                                                  .arg(error.errorString()));
  }
  return doc;
}

}  // namespace

// JsonReader

JsonReader JsonReader::parse(const QByteArray& bytes) {
  const auto doc = parseDocument(bytes);
  if (!doc.isObject()) throw FormatException(QStringLiteral("$"), QStringLiteral("expected an object"));
  return JsonReader(doc.object());
}

JsonReader::JsonReader(QJsonObject object, QString path)
    : object_(std::move(object)), path_(std::move(path)) {}

// Backs the optional getters by folding an absent key and an explicit null into nullopt. The type
// is not looked at here.
std::optional<QJsonValue> JsonReader::present(const QString& key) const {
  const auto it = object_.constFind(key);
  if (it == object_.constEnd() || it->isNull()) return std::nullopt;
  return it.value();
}

// Backs the required getters. An absent key and an explicit null both throw, but with different
// reasons, so the message tells which of the two the document had.
QJsonValue JsonReader::required(const QString& key) const {
  const auto it = object_.constFind(key);
  if (it == object_.constEnd()) throw FormatException(keyPath(key), QStringLiteral("missing key"));
  if (it->isNull()) throw FormatException(keyPath(key), QStringLiteral("null value"));
  return it.value();
}

// Expands to a lambda that needs a parameter called key in scope. It captures by reference, which
// holds because the helper calls it, if at all, before the getter returns.
#define KEY_PATH [&] { return keyPath(key); }

QString JsonReader::str(const QString& key) const { return readString(required(key), KEY_PATH); }
qint64 JsonReader::integer(const QString& key) const { return readInteger(required(key), KEY_PATH); }
double JsonReader::number(const QString& key) const { return readNumber(required(key), KEY_PATH); }
bool JsonReader::boolean(const QString& key) const { return readBoolean(required(key), KEY_PATH); }
JsonReader JsonReader::object(const QString& key) const {
  return JsonReader(readObject(required(key), KEY_PATH), keyPath(key));
}
JsonArrayReader JsonReader::array(const QString& key) const {
  return JsonArrayReader(readArray(required(key), KEY_PATH), keyPath(key));
}
// Accepts a value of any type except null and leaves the type check to the caller.
QJsonValue JsonReader::value(const QString& key) const { return required(key); }

std::optional<QString> JsonReader::optStr(const QString& key) const {
  if (const auto v = present(key)) return readString(*v, KEY_PATH);
  return std::nullopt;
}
std::optional<qint64> JsonReader::optInteger(const QString& key) const {
  if (const auto v = present(key)) return readInteger(*v, KEY_PATH);
  return std::nullopt;
}
std::optional<double> JsonReader::optNumber(const QString& key) const {
  if (const auto v = present(key)) return readNumber(*v, KEY_PATH);
  return std::nullopt;
}
std::optional<bool> JsonReader::optBoolean(const QString& key) const {
  if (const auto v = present(key)) return readBoolean(*v, KEY_PATH);
  return std::nullopt;
}
std::optional<JsonReader> JsonReader::optObject(const QString& key) const {
  // The child reader gets the extended path, so errors found later inside it still name the full
  // way from the root.
  if (const auto v = present(key)) return JsonReader(readObject(*v, KEY_PATH), keyPath(key));
  return std::nullopt;
}
std::optional<JsonArrayReader> JsonReader::optArray(const QString& key) const {
  if (const auto v = present(key)) return JsonArrayReader(readArray(*v, KEY_PATH), keyPath(key));
  return std::nullopt;
}
std::optional<QJsonValue> JsonReader::optValue(const QString& key) const { return present(key); }

#undef KEY_PATH

// JsonArrayReader

JsonArrayReader JsonArrayReader::parse(const QByteArray& bytes) {
  const auto doc = parseDocument(bytes);
  if (!doc.isArray()) throw FormatException(QStringLiteral("$"), QStringLiteral("expected an array"));
  return JsonArrayReader(doc.array());
}

JsonArrayReader::JsonArrayReader(QJsonArray array, QString path)
    : array_(std::move(array)), path_(std::move(path)) {}

QString JsonArrayReader::indexPath(qsizetype i) const {
  return path_ + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
}

// Bounds are checked before array_.at(), so a bad index ends in a FormatException with its path,
// such as "$[5]". A null element throws as well.
QJsonValue JsonArrayReader::at(qsizetype i) const {
  if (i < 0 || i >= array_.size()) throw FormatException(indexPath(i), QStringLiteral("missing element"));
  const auto v = array_.at(i);
  if (v.isNull()) throw FormatException(indexPath(i), QStringLiteral("null value"));
  return v;
}

// The array counterpart of KEY_PATH; it needs a parameter called i in scope.
#define INDEX_PATH [&] { return indexPath(i); }

JsonReader JsonArrayReader::object(qsizetype i) const {
  return JsonReader(readObject(at(i), INDEX_PATH), indexPath(i));
}
JsonArrayReader JsonArrayReader::array(qsizetype i) const {
  return JsonArrayReader(readArray(at(i), INDEX_PATH), indexPath(i));
}
QString JsonArrayReader::str(qsizetype i) const { return readString(at(i), INDEX_PATH); }
qint64 JsonArrayReader::integer(qsizetype i) const { return readInteger(at(i), INDEX_PATH); }
double JsonArrayReader::number(qsizetype i) const { return readNumber(at(i), INDEX_PATH); }
bool JsonArrayReader::boolean(qsizetype i) const { return readBoolean(at(i), INDEX_PATH); }

#undef INDEX_PATH

// All or nothing: the first element that is null or not an integer throws with its index, and the
// partly filled list is discarded. An empty array gives an empty list.
QList<qint64> JsonArrayReader::integers() const {
  QList<qint64> out;
  out.reserve(array_.size());
  for (qsizetype i = 0; i < array_.size(); ++i) out.append(integer(i));
  return out;
}

QStringList JsonArrayReader::strings() const {
  QStringList out;
  out.reserve(array_.size());
  for (qsizetype i = 0; i < array_.size(); ++i) out.append(str(i));
  return out;
}
