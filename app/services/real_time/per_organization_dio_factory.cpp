/*
 * Builds an HTTP client bound to one organization and supplies the interceptors that put its
 * stored credentials on requests. build() sets the REST root and time limits, then adds the token,
 * session and CSRF interceptors, which share one token storage, and a logger. Each credential
 * interceptor first checks that the request goes to its organization, then reads its secret from
 * the storage and edits the options it returns.
 */
#include "services/real_time/per_organization_dio_factory.h"

#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/network/interceptors/organization_scope.h"
#include "core/network/interceptors/token_interceptor.h"
#include "services/token_storage/token_storage.h"

#include <QDebug>

namespace {

// Keeps scheme, host and port but replaces the whole path, so "/chat/?a=1#b" becomes just "/json"
// or "/api/v1".
QString withPath(const QString& url, const QString& path) {
  QUrl parsed(url.trimmed());
  parsed.setPath(path);
  parsed.setQuery(QString());
  parsed.setFragment(QString());
  return parsed.toString(QUrl::FullyEncoded);
}

}  // namespace

OrgTokenInterceptor::OrgTokenInterceptor(std::shared_ptr<TokenStorage> tokenStorage, QString scope)
    : tokenStorage_(std::move(tokenStorage)), scope_(std::move(scope)) {}

QCoro::Task<RequestOptions> OrgTokenInterceptor::onRequest(RequestOptions options) {
  if (!goesToOrganization(options, scope_.trimmed())) co_return options;
  // This copy lives in the coroutine frame and keeps the storage alive while the read is
  // suspended.
  auto storage = tokenStorage_;
  const QString scope = scope_;
  try {
    const auto token = co_await storage->getToken(scope);
    // Basic credentials are a name and a secret joined by a colon: "a:b" is sent as "Basic YTpi".
    // With no token, or one without a colon, the request goes out without these two headers.
    if (token && token->contains(QLatin1Char(':'))) {
      options.headers.set("Authorization", "Basic " + token->toUtf8().toBase64());
      options.headers.set("Accept", TokenInterceptor::kAccept);
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << "OrgTokenInterceptor error:" << error.what();
    // A failed token read fails the request, whereas the session and CSRF interceptors log the
    // error and let it go on.
    throw TokenInterceptor::keyringLocked(options);
  }
  co_return options;
}

OrgSessionIdInterceptor::OrgSessionIdInterceptor(std::shared_ptr<TokenStorage> tokenStorage, QString scope)
    : tokenStorage_(std::move(tokenStorage)), scope_(std::move(scope)) {}

QString OrgSessionIdInterceptor::withBasePath(const QString& url) {
  return withPath(url, QStringLiteral("/json"));
}

QCoro::Task<RequestOptions> OrgSessionIdInterceptor::onRequest(RequestOptions options) {
  if (!goesToOrganization(options, scope_.trimmed())) co_return options;
  auto storage = tokenStorage_;
  const QString scope = scope_;
  try {
    const QString sessionId = (co_await storage->getSessionId(scope)).value_or(QString());
    // A base that already ends in "/json" is left alone, and without a session id the REST root
    // stays.
    if (!sessionId.isEmpty() && !options.baseUrl.endsWith(QStringLiteral("/json"))) {
      options.baseUrl = withBasePath(options.baseUrl);
    }
    const QString cookie = sessionId.isEmpty() ? QString() : QStringLiteral("__Host-sessionid=") + sessionId;
    // Set even when no session id is stored, so the cookie argument may be empty.
    options.headers.set("Cookie", cookieHeaderWith(options, cookie).toUtf8());
  } catch (const std::exception& error) {
    qDebug().noquote() << "OrgSessionIdInterceptor error:" << error.what();
  }
  co_return options;
}

OrgCsrfCookieInterceptor::OrgCsrfCookieInterceptor(std::shared_ptr<TokenStorage> tokenStorage, QString referer)
    : tokenStorage_(std::move(tokenStorage)), referer_(std::move(referer)) {}

QCoro::Task<RequestOptions> OrgCsrfCookieInterceptor::onRequest(RequestOptions options) {
  if (!goesToOrganization(options, referer_.trimmed())) co_return options;
  auto storage = tokenStorage_;
  const QString referer = referer_;
  try {
    const QString token = (co_await storage->getCsrftoken(referer)).value_or(QString());
    QString cookie;
    // The cookie and the header must carry the same token, so they are added together or not at
    // all.
    if (!token.isEmpty()) {
      cookie = QStringLiteral("__Host-csrftoken=") + token;
      options.headers.set("X-CSRFToken", token.toUtf8());
      options.headers.set("Referer", referer.toUtf8());
    }
    options.headers.set("Cookie", cookieHeaderWith(options, cookie).toUtf8());
  } catch (const std::exception& error) {
    qDebug().noquote() << "OrgCsrfCookieInterceptor error:" << error.what();
  }
  co_return options;
}

QString PerOrganizationDioFactory::composeBaseUrl(const QString& baseUrl) {
  return withPath(baseUrl, QStringLiteral("/api/v1"));
}

std::shared_ptr<HttpClient> PerOrganizationDioFactory::build(const QString& baseUrl,
                                                             std::shared_ptr<TokenStorage> tokenStorage,
                                                             std::shared_ptr<HttpLogSink> logSink) const {
  BaseOptions options;
  options.baseUrl = composeBaseUrl(baseUrl);
  // The receive limit of 180 s is below the overall 200 s, which leaves 20 s for the rest of the
  // exchange.
  options.receiveTimeout = kReceiveTimeout;
  options.deadline = kDeadline;
  auto client = std::make_shared<HttpClient>(std::move(options));
  // The interceptors get baseUrl as passed in, not the composed root, because it is also the key
  // for storage lookups.
  client->addInterceptor(std::make_shared<OrgTokenInterceptor>(tokenStorage, baseUrl));
  client->addInterceptor(std::make_shared<OrgSessionIdInterceptor>(tokenStorage, baseUrl));
  client->addInterceptor(std::make_shared<OrgCsrfCookieInterceptor>(tokenStorage, baseUrl));
  // A null sink selects the logger's default constructor.
  client->addInterceptor(logSink ? std::make_shared<HttpLoggerInterceptor>(std::move(logSink))
                                 : std::make_shared<HttpLoggerInterceptor>());
  return client;
}
