#pragma once

#include <memory>

#include "core/network/http_client.h"

class TokenStorage;

// Adds the language cookie and the organization's CSRF cookie with its "X-CSRFToken"
// header; the "Referer" is the organization the request was started for.
class CsrfCookieInterceptor : public Interceptor {
 public:
  explicit CsrfCookieInterceptor(std::shared_ptr<TokenStorage> tokenStorage);
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;

 private:
  std::shared_ptr<TokenStorage> tokenStorage_;
};
