#pragma once

#include <memory>

#include "core/network/http_client.h"

class TokenStorage;

// Adds the language cookie and the organization's web-session cookie; while a session
// id is stored, chat-server calls go to the web root "/json" instead of "/api/v1".
class SessionIdInterceptor : public Interceptor {
 public:
  explicit SessionIdInterceptor(std::shared_ptr<TokenStorage> tokenStorage);
  QCoro::Task<RequestOptions> onRequest(RequestOptions options) override;

 private:
  std::shared_ptr<TokenStorage> tokenStorage_;
};
