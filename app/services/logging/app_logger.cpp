#include "services/logging/app_logger.h"

#include <QJsonDocument>
#include <QUrl>

#include "core/network/redaction.h"

namespace {

bool looksLikeUrl(const QString& text) {
  const auto startsWith = [&](const char* prefix) { return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
  return startsWith("http://") || startsWith("https://") || startsWith("ws://") || startsWith("wss://");
}

QString urlText(const QUrl& url) { return redactUrl(url).toString(QUrl::FullyEncoded); }

QString valueText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QStringLiteral("null");
  switch (value.typeId()) {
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
    case QMetaType::QJsonArray: return valueText(value.toJsonValue().toVariant());
    default: break;
  }
  if (value.canConvert<QString>()) return value.toString();
  return QStringLiteral("[%1]").arg(QString::fromLatin1(value.typeName()));
}

}  // namespace

AppLogger::AppLogger(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

void AppLogger::log(LogEntry entry) {
  if (!entry.time.isValid()) entry.time = clock_();
  auto shared = std::make_shared<const LogEntry>(std::move(entry));
  history_.push_back(shared);
  if (history_.size() > static_cast<size_t>(kHistoryLimit)) {
    history_.pop_front();
    Q_EMIT historyTrimmed(1);
  }
  Q_EMIT entryAdded(shared);
}

void AppLogger::logRoute(bool opened, const QString& routeName, const QVariant& arguments) {
  LogEntry entry;
  entry.key = LogKeys::route;
  entry.message = (opened ? QStringLiteral("Open") : QStringLiteral("Close")) + QStringLiteral(" route named ") + routeName;
  if (arguments.isValid() && !arguments.isNull()) entry.message += QStringLiteral("\nArguments: ") + argumentsText(arguments);
  log(std::move(entry));
}

QString AppLogger::argumentsText(const QVariant& arguments) { return valueText(arguments); }
