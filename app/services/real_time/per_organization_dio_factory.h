#pragma once

#include "core/network/http_client.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class HttpLogSink;
class TokenStorage;

// Adds the Basic authorization of one organization's stored token. Credentials
// go only to that organization's scheme, host and port.
class OrgTokenInterceptor : public Interceptor {
 public:
  OrgTokenInterceptor(std::shared_ptr<TokenStorage> tokenStorage, QString scope);
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;

 private:
  std::shared_ptr<TokenStorage> tokenStorage_;
  QString scope_;
};

// Adds the language cookie and one organization's web-session cookie; while a
// session id is stored, requests go to the web root "/json" instead of "/api/v1".
class OrgSessionIdInterceptor : public Interceptor {
 public:
  OrgSessionIdInterceptor(std::shared_ptr<TokenStorage> tokenStorage, QString scope);
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;

  // The URL with its path replaced by "/json".
  static QString withBasePath(const QString& url);

 private:
  std::shared_ptr<TokenStorage> tokenStorage_;
  QString scope_;
};

// Adds one organization's CSRF cookie, "X-CSRFToken" and "Referer".
class OrgCsrfCookieInterceptor : public Interceptor {
 public:
  OrgCsrfCookieInterceptor(std::shared_ptr<TokenStorage> tokenStorage, QString referer);
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;

 private:
  std::shared_ptr<TokenStorage> tokenStorage_;
  QString referer_;
};

// Builds the HTTP clients of the event connections: one organization's REST
// root, a receive time-out long enough for the long-poll, that organization's
// credentials whichever organization is selected, and no sign-out on 401.
class PerOrganizationDioFactory {
 public:
  static constexpr std::chrono::milliseconds kReceiveTimeout{180'000};
  // A poll answered by a trickle ends too.
  static constexpr std::chrono::milliseconds kDeadline{200'000};

  // A new client on every call.
  std::shared_ptr<HttpClient> build(const QString& baseUrl, std::shared_ptr<TokenStorage> tokenStorage,
                                    std::shared_ptr<HttpLogSink> logSink = nullptr) const;

  // The origin of the base URL followed by "/api/v1".
  static QString composeBaseUrl(const QString& baseUrl);
};
