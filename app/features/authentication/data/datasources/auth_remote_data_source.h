/*
 * Puts the password sign-in request behind an interface, so that the repository depends on no HTTP
 * class; the implementation hands the call straight to the API client.
 */
#pragma once

#include <memory>

#include <QCoro/QCoroTask>

#include "features/authentication/data/api/auth_api_client.h"

class AuthRemoteDataSource {
 public:
  virtual ~AuthRemoteDataSource() = default;
  virtual QCoro::Task<FetchApiKeyResponseDto> fetchApiKey(ApiKeyRequestDto request) = 0;
};

class AuthRemoteDataSourceImpl : public AuthRemoteDataSource {
 public:
  explicit AuthRemoteDataSourceImpl(std::shared_ptr<AuthApiClient> api) : api_(std::move(api)) {}

  QCoro::Task<FetchApiKeyResponseDto> fetchApiKey(ApiKeyRequestDto request) override {
    /* Returns the client's own task instead of awaiting it, so results and errors arrive
       unchanged. */
    return api_->fetchApiKey(std::move(request));
  }

 private:
  std::shared_ptr<AuthApiClient> api_;
};
