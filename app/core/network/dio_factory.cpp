/*
 * Wires one HttpClient from the stored server address and the token storage: build() fills the
 * client-wide options first, then adds the interceptors, whose order here is the order they run in
 * for each request. The interceptors that take the token storage share one instance.
 */
#include "core/network/dio_factory.h"

#include "core/config/app_constants.h"
#include "core/network/interceptors/base_url_interceptor.h"
#include "core/network/interceptors/csrf_cookie_interceptor.h"
#include "core/network/interceptors/enum_interceptor.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/network/interceptors/session_id_interceptor.h"
#include "core/network/interceptors/token_interceptor.h"

QByteArray DioFactory::userAgent() {
  return "Tavrel/sarvik/" + AppConstants::appVersion.toUtf8();
}

std::shared_ptr<HttpClient> DioFactory::build(const QString& baseUrl, std::shared_ptr<TokenStorage> tokenStorage,
                                              std::shared_ptr<HttpLogSink> logSink) {
  BaseOptions options;
  // An empty address gets the placeholder as it is, since that already ends in /api/v1; a stored
  // one gets the suffix here.
  options.baseUrl = baseUrl.isEmpty() ? kPlaceholderBaseUrl : baseUrl + QStringLiteral("/api/v1");
  options.headers.set("User-Agent", userAgent());
  options.receiveTimeout = kReceiveTimeout;
  options.deadline = kDeadline;
  auto client = std::make_shared<HttpClient>(std::move(options));
  client->addInterceptor(std::make_shared<BaseUrlInterceptor>());
  client->addInterceptor(std::make_shared<TokenInterceptor>(tokenStorage));
  client->addInterceptor(std::make_shared<SessionIdInterceptor>(tokenStorage));
  client->addInterceptor(std::make_shared<CsrfCookieInterceptor>(tokenStorage));
  client->addInterceptor(std::make_shared<EnumInterceptor>());
  // Added last, so its onRequest sees the request as the others leave it.
  client->addInterceptor(logSink ? std::make_shared<HttpLoggerInterceptor>(std::move(logSink))
                                 : std::make_shared<HttpLoggerInterceptor>());
  return client;
}
