/*
 * Collects log entries in memory and announces each one to listeners. logRoute builds an entry
 * from a route's name and its arguments, which valueText renders recursively, and passes it to log
 * like any other entry. log fills in a missing time, stores the entry or a shortened copy of it,
 * drops the oldest one past the limit, and emits its signals only after the history has changed.
 * Response bodies become text through writeIndented, which responseText runs without a limit and
 * responseTextPrefix stops early.
 */
#include "services/logging/app_logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "core/network/redaction.h"

namespace {

bool looksLikeUrl(const QString& text) {
  const auto startsWith = [&](const char* prefix) { return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
  return startsWith("http://") || startsWith("https://") || startsWith("ws://") || startsWith("wss://");
}

QString urlText(const QUrl& url) { return redactUrl(url).toString(QUrl::FullyEncoded); }

// Containers call this again for each element, so an address nested in a map or list is redacted
// like one at the top.
QString valueText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QStringLiteral("null");
  switch (value.typeId()) {
    // Must be caught here: a byte array also converts to QString, so the fallback below would
    // print its contents.
    case QMetaType::QByteArray: return QStringLiteral("[%1 bytes]").arg(value.toByteArray().size());
    case QMetaType::QUrl: return urlText(value.toUrl());
    case QMetaType::QString: {
      const QString text = value.toString();
      return looksLikeUrl(text) ? urlText(QUrl(text)) : text;
    }
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      QStringList parts;
      for (auto it = map.begin(); it != map.end(); ++it) parts.append(it.key() + QStringLiteral(": ") + valueText(it.value()));
      return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::QVariantHash: {
      const QVariantHash hash = value.toHash();
      // A hash has no fixed order; copying it into a map sorts the keys, so equal arguments give
      // equal text.
      QVariantMap map;
      for (auto it = hash.begin(); it != hash.end(); ++it) map.insert(it.key(), it.value());
      return valueText(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      QStringList parts;
      for (const auto& element : value.toList()) parts.append(valueText(element));
      return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    // toVariant yields plain maps, lists and scalars, never a JSON type, so this recursion ends in
    // the other cases.
    case QMetaType::QJsonArray: return valueText(value.toJsonValue().toVariant());
    default: break;
  }
  // Numbers, booleans and dates arrive here; a type without a text form shows only its type name
  // in brackets.
  if (value.canConvert<QString>()) return value.toString();
  return QStringLiteral("[%1]").arg(QString::fromLatin1(value.typeName()));
}

QString scalarJson(const QJsonValue& value) {
  // A one-element array gives the compact text of any scalar.
  const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // Drops the array's brackets: ["a"] is 5 bytes, and the 3 from index 1 are "a" with its quotes
  // and escapes intact.
  return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Writes JSON indented by two blanks; stops once `out` is longer than `limit`
// (negative: no limit). Gives false when it stopped early.
bool writeIndented(const QJsonValue& value, int depth, QString& out, qsizetype limit) {
  // The test is "longer than", not "as long as": a stopped text has at least limit + 1 characters,
  // which is how the caller knows that it goes on.
  const auto full = [&] { return limit >= 0 && out.size() > limit; };
  const QString inner(2 * (depth + 1), QLatin1Char(' '));
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    if (object.isEmpty()) {
      out += QStringLiteral("{}");
      return !full();
    }
    out += QStringLiteral("{\n");
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (it != object.begin()) out += QStringLiteral(",\n");
      out += inner + scalarJson(it.key()) + QStringLiteral(": ");
      // Stopping leaves the brackets unclosed, so a cut text is not valid JSON.
      if (full() || !writeIndented(it.value(), depth + 1, out, limit)) return false;
    }
    out += QLatin1Char('\n') + QString(2 * depth, QLatin1Char(' ')) + QLatin1Char('}');
  } else if (value.isArray()) {
    const QJsonArray array = value.toArray();
    if (array.isEmpty()) {
      out += QStringLiteral("[]");
      return !full();
    }
    out += QStringLiteral("[\n");
    for (qsizetype i = 0; i < array.size(); ++i) {
      if (i > 0) out += QStringLiteral(",\n");
      out += inner;
      if (full() || !writeIndented(array.at(i), depth + 1, out, limit)) return false;
    }
    out += QLatin1Char('\n') + QString(2 * depth, QLatin1Char(' ')) + QLatin1Char(']');
  } else {
    // A scalar is written whole, so one long string can carry `out` far past the limit;
    // responseTextPrefix trims the rest.
    out += scalarJson(value);
  }
  return !full();
}

}  // namespace

// An empty clock is replaced by the system time, so log can call clock_ without a check.
AppLogger::AppLogger(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

void AppLogger::log(LogEntry entry) {
  if (!entry.time.isValid()) entry.time = clock_();
  auto shared = std::make_shared<const LogEntry>(std::move(entry));
  // Listeners get the whole answer; the history keeps what the console can show of it.
  LogEntryPtr kept = shared;
  // Missing and null bodies and strings within the limit are kept untouched; any other value must
  // be rendered to learn its length.
  if (!shared->responseData.isUndefined() && !shared->responseData.isNull() &&
      (!shared->responseData.isString() || shared->responseData.toString().size() > kKeptResponseLength)) {
    // Only the kept start is written out, never the whole text of a large answer.
    const QString text = responseTextPrefix(shared->responseData, kKeptResponseLength);
    // The prefix has at most 8001 characters. At 8000 or fewer the entry keeps its JSON value; at
    // 8001 a copy gets the first 8000 as a string.
    if (text.size() > kKeptResponseLength) {
      LogEntry cut = *shared;
      cut.responseData = text.left(kKeptResponseLength);
      kept = std::make_shared<const LogEntry>(std::move(cut));
    }
  }
  history_.push_back(std::move(kept));
  if (history_.size() > static_cast<size_t>(kHistoryLimit)) {
    history_.pop_front();
    // One entry is added per call, so at most one leaves. Listeners hear of the removal before
    // entryAdded, though history() already holds the new entry.
    Q_EMIT historyTrimmed(1);
  }
  Q_EMIT entryAdded(shared);
}

QString AppLogger::responseText(const QJsonValue& body) {
  if (body.isUndefined() || body.isNull()) return {};
  if (body.isString()) return body.toString();
  QString out;
  writeIndented(body, 0, out, -1);
  return out;
}

QString AppLogger::responseTextPrefix(const QJsonValue& body, qsizetype length) {
  if (body.isUndefined() || body.isNull()) return {};
  if (body.isString()) return body.toString().left(length + 1);
  QString out;
  writeIndented(body, 0, out, length);
  return out.left(length + 1);
}

void AppLogger::logRoute(bool opened, const QString& routeName, const QVariant& arguments) {
  LogEntry entry;
  entry.key = LogKeys::route;
  entry.message = (opened ? QStringLiteral("Open") : QStringLiteral("Close")) + QStringLiteral(" route named ") + routeName;
  if (arguments.isValid() && !arguments.isNull()) entry.message += QStringLiteral("\nArguments: ") + argumentsText(arguments);
  log(std::move(entry));
}

QString AppLogger::argumentsText(const QVariant& arguments) { return valueText(arguments); }
