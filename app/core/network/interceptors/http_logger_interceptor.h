#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <memory>

#include "core/network/http_client.h"

// One logged HTTP event, secrets already removed.
struct HttpLogEntry {
  enum class Kind { request, response, error };

  Kind kind = Kind::request;
  QString method;
  // The full request URL without secrets.
  QUrl uri;
  // Response and error entries; 0 without an answer.
  int statusCode = 0;
  HttpHeaders headers;
  // Request: the body text (form or JSON text, or a short note for other bodies).
  // Response and error: the answer's text when it is not JSON. Empty when withheld.
  QString body;
  // Response and error: the answer's JSON with secret fields replaced; Undefined otherwise.
  QJsonValue json = QJsonValue(QJsonValue::Undefined);
  // Error entries: what failed.
  QString message;
};

// Where HTTP log entries go (the application log).
class HttpLogSink {
 public:
  virtual ~HttpLogSink() = default;
  virtual void log(const HttpLogEntry& entry) = 0;
};

// Writes entries to the debug console.
class DebugHttpLogSink : public HttpLogSink {
 public:
  void log(const HttpLogEntry& entry) override;
};

// Logs every request, response and error; never a credential header, the bodies of
// sign-in exchanges, or an "api_key" or "password" value.
class HttpLoggerInterceptor : public Interceptor {
 public:
  explicit HttpLoggerInterceptor(std::shared_ptr<HttpLogSink> sink = std::make_shared<DebugHttpLogSink>());

  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;
  QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;
  QCoro::Task<> onError(HttpException error, RequestOptions options) override;

 private:
  std::shared_ptr<HttpLogSink> sink_;
};
