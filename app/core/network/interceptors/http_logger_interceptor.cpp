/*
 * Turns each request, answer and error that passes through the interceptor into an HttpLogEntry
 * and hands it to the sink. The three hooks share one path: URL and headers are redacted, then the
 * body is described unless isSensitiveExchange withholds it. Request and response are returned
 * unchanged. The default sink prints a short summary and leaves out headers and bodies.
 */
#include "core/network/interceptors/http_logger_interceptor.h"

#include <QDebug>
#include <QJsonDocument>

#include "core/network/json_body.h"
#include "core/network/redaction.h"

namespace {

// Gives the text of a form or JSON body after redaction; raw bytes are shown by size and multipart
// bodies by field and file names, so their contents stay out of the log.
QString requestBodyText(const RequestBody& body) {
  switch (body.kind) {
    case RequestBody::Kind::none: return {};
    case RequestBody::Kind::form: return redactedFormText(body.form);
    case RequestBody::Kind::json: return QString::fromUtf8(encodeJsonBody(redactJson(body.json)));
    case RequestBody::Kind::bytes: return QStringLiteral("[%1 bytes]").arg(body.bytes.size());
    case RequestBody::Kind::multipart: {
      QStringList names;
      for (const auto& field : body.multipart.fields) names.append(field.first);
      // A file "a.png" under the field "upload" reads "upload (a.png)".
      for (const auto& file : body.multipart.files) names.append(file.field + QStringLiteral(" (") + file.fileName + QLatin1Char(')'));
      return QStringLiteral("[multipart: %1]").arg(names.join(QStringLiteral(", ")));
    }
  }
  return {};
}

// Fills the body fields of an answer: JSON (redacted) when it parses, else the text.
// `parsed` is the client's own reading of a JSON answer, reused instead of parsing again.
void describeAnswer(HttpLogEntry& entry, const QByteArray& body, ResponseType type,
                    const QJsonValue& parsed = QJsonValue(QJsonValue::Undefined)) {
  if (body.isEmpty()) return;
  // An Undefined `parsed` means the caller has no reading to offer, as in onError, so the body is
  // parsed here.
  const QJsonValue json = parsed.isUndefined() ? parseJsonBody(body) : parsed;
  // A body of "null" fails this test too and is shown as text or size, like one that is not JSON.
  if (!json.isUndefined() && !json.isNull()) {
    entry.json = redactJson(json);
  } else if (type == ResponseType::bytes) {
    entry.body = QStringLiteral("[%1 bytes]").arg(body.size());
  } else {
    entry.body = QString::fromUtf8(body);
  }
}

const char* kindKey(HttpLogEntry::Kind kind) {
  switch (kind) {
    case HttpLogEntry::Kind::request: return "http-request";
    case HttpLogEntry::Kind::response: return "http-response";
    case HttpLogEntry::Kind::error: return "http-error";
  }
  return "http";
}

}  // namespace

void DebugHttpLogSink::log(const HttpLogEntry& entry) {
  // The stream writes its line when it is destroyed at the end of the function, so the optional
  // parts below join the same line.
  auto line = qDebug().noquote();
  line << kindKey(entry.kind) << entry.method << entry.uri.toString(QUrl::FullyEncoded);
  if (entry.statusCode != 0) line << entry.statusCode;
  if (!entry.message.isEmpty()) line << entry.message;
}

HttpLoggerInterceptor::HttpLoggerInterceptor(std::shared_ptr<HttpLogSink> sink) : sink_(std::move(sink)) {}

QCoro::Task<RequestOptions> HttpLoggerInterceptor::onRequest(RequestOptions options) {
  HttpLogEntry entry;
  entry.kind = HttpLogEntry::Kind::request;
  entry.method = QString::fromLatin1(options.method);
  entry.uri = redactUrl(options.uri());
  entry.headers = redactHeaders(options.headers);
  // A withheld body leaves the entry without text, yet the event itself is still logged.
  if (!isSensitiveExchange(options)) entry.body = requestBodyText(options.body);
  sink_->log(entry);
  co_return options;
}

QCoro::Task<HttpResponse> HttpLoggerInterceptor::onResponse(HttpResponse response) {
  HttpLogEntry entry;
  entry.kind = HttpLogEntry::Kind::response;
  entry.method = QString::fromLatin1(response.request.method);
  entry.uri = redactUrl(response.request.uri());
  entry.statusCode = response.statusCode;
  entry.headers = redactHeaders(response.headers);
  if (!isSensitiveExchange(response.request)) {
    describeAnswer(entry, response.body, response.request.responseType, response.json);
  }
  sink_->log(entry);
  co_return response;
}

QCoro::Task<> HttpLoggerInterceptor::onError(HttpException error, RequestOptions options) {
  HttpLogEntry entry;
  entry.kind = HttpLogEntry::Kind::error;
  entry.method = QString::fromLatin1(options.method);
  entry.uri = redactUrl(options.uri());
  entry.statusCode = error.statusCode();
  entry.headers = redactHeaders(error.responseHeaders());
  entry.message = HttpException::kindName(error.kind()) + QStringLiteral(": ") + error.message();
  if (!isSensitiveExchange(options)) describeAnswer(entry, error.body(), options.responseType);
  sink_->log(entry);
  co_return;
}
