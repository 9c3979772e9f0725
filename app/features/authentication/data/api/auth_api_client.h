#pragma once

#include <chrono>
#include <memory>

#include <QCoro/QCoroTask>

#include "features/authentication/data/dto/api_key_request_dto.h"
#include "features/authentication/data/dto/fetch_api_key_response_dto.h"

class HttpClient;

// The password sign-in endpoint on the main HTTP client.
class AuthApiClient {
 public:
  explicit AuthApiClient(std::shared_ptr<HttpClient> client);

  // POST "/fetch_api_key", form-encoded username and password.
  // The longest a password sign-in request may take.
  static constexpr std::chrono::milliseconds kSignInDeadline{15'000};

  QCoro::Task<FetchApiKeyResponseDto> fetchApiKey(ApiKeyRequestDto request);

 private:
  std::shared_ptr<HttpClient> client_;
};
