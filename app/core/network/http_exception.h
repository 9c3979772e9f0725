#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

#include "core/network/http_headers.h"

// A failed HTTP request: a transport failure, a time-out, a cancel or an error status.
class HttpException : public std::exception {
 public:
  enum class Kind {
    connectionError,
    connectionTimeout,
    receiveTimeout,
    sendTimeout,
    cancel,
    badResponse,
    badCertificate,
    unknown,
  };

  // statusCode 0: no response was received.
  explicit HttpException(Kind kind, QString message = {}, int statusCode = 0, QByteArray body = {},
                         HttpHeaders headers = {}, QString method = {}, QUrl url = {});

  Kind kind() const { return kind_; }
  int statusCode() const { return statusCode_; }
  bool hasResponse() const { return statusCode_ != 0; }
  const HttpHeaders& responseHeaders() const { return headers_; }
  const QByteArray& body() const { return body_; }
  const QString& message() const { return message_; }
  const QString& method() const { return method_; }
  const QUrl& url() const { return url_; }

  // The body parsed as JSON; an undefined value when it is not JSON.
  QJsonValue bodyJson() const;
  // The body when it is a JSON object.
  std::optional<QJsonObject> bodyJsonObject() const;

  // "kind [status] METHOD url: message"; the URL without secrets, never the body.
  const char* what() const noexcept override { return what_.constData(); }

  static QString kindName(Kind kind);

  // The transport's own error where no answer came (refused, host not found, ...);
  // NoError otherwise.
  QNetworkReply::NetworkError networkError() const { return networkError_; }
  void setNetworkError(QNetworkReply::NetworkError error) { networkError_ = error; }

 private:
  Kind kind_;
  QString message_;
  int statusCode_;
  QByteArray body_;
  HttpHeaders headers_;
  QString method_;
  QUrl url_;
  QByteArray what_;
  QNetworkReply::NetworkError networkError_ = QNetworkReply::NoError;
};
