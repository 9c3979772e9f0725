#pragma once

#include <QString>

#include <chrono>
#include <memory>

#include "core/network/http_client.h"

class HttpLogSink;
class TokenStorage;

// Builds the main HTTP client: the selected organization's REST root, the User-Agent,
// a 10 s receive time-out, and the chain BaseUrlInterceptor, TokenInterceptor,
// SessionIdInterceptor, CsrfCookieInterceptor, EnumInterceptor, HTTP logger.
class DioFactory {
 public:
  // Used while no server address is stored; the base-URL interceptor stops every
  // request before it would reach it.
  static inline const QString kPlaceholderBaseUrl = QStringLiteral("http://base-url-not-set.invalid/api/v1");
  static constexpr std::chrono::milliseconds kReceiveTimeout{10'000};
  // The longest one request may take however its answer trickles in.
  static constexpr std::chrono::milliseconds kDeadline{60'000};

  // baseUrl: the stored server address, trimmed; empty when none is stored.
  static std::shared_ptr<HttpClient> build(const QString& baseUrl, std::shared_ptr<TokenStorage> tokenStorage,
                                           std::shared_ptr<HttpLogSink> logSink = nullptr);

  static QByteArray userAgent();
};
