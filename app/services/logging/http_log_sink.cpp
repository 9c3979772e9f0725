/*
 * Translates each HTTP record into a LogEntry and hands it to the shared AppLogger, which stamps
 * the time left unset here.
 */
#include "services/logging/http_log_sink.h"


#include "services/logging/app_logger.h"

AppLoggerHttpLogSink::AppLoggerHttpLogSink(std::shared_ptr<AppLogger> logger) : logger_(std::move(logger)) {}

void AppLoggerHttpLogSink::log(const HttpLogEntry& entry) {
  LogEntry out;
  switch (entry.kind) {
    case HttpLogEntry::Kind::request: out.key = LogKeys::httpRequest; break;
    case HttpLogEntry::Kind::response: out.key = LogKeys::httpResponse; break;
    case HttpLogEntry::Kind::error: out.key = LogKeys::httpError; break;
  }
  out.message = entry.uri.toString(QUrl::FullyEncoded);
  out.method = entry.method;
  out.statusCode = entry.statusCode;
  out.details = entry.message;
  // Only responses carry a body; parsed JSON wins over raw text, and with neither one responseData
  // stays Undefined.
  if (entry.kind == HttpLogEntry::Kind::response) {
    if (!entry.json.isUndefined()) {
      out.responseData = entry.json;
    } else if (!entry.body.isEmpty()) {
      out.responseData = entry.body;
    }
  }
  logger_->log(std::move(out));
}
