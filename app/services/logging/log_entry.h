#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <memory>

// One entry of the application log. Secrets are removed before an entry is made.
struct LogEntry {
  // "http-request", "http-response", "http-error" or "route".
  QString key;
  // Local wall-clock time of creation.
  QDateTime time;
  QString message;
  // Response entries: the answer's body, either text or a JSON value; Undefined without a body.
  QJsonValue responseData = QJsonValue(QJsonValue::Undefined);
  // Console extras: the HTTP method and status (0 when none).
  QString method;
  int statusCode = 0;
  // Console extra of error entries: what failed.
  QString details;
};

using LogEntryPtr = std::shared_ptr<const LogEntry>;

namespace LogKeys {
inline const QString httpRequest = QStringLiteral("http-request");
inline const QString httpResponse = QStringLiteral("http-response");
inline const QString httpError = QStringLiteral("http-error");
inline const QString route = QStringLiteral("route");
}  // namespace LogKeys
