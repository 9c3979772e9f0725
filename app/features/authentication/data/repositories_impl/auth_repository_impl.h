/*
 * Declares the repository that serves sign-in requests from a remote source and keeps credentials
 * in the token storage.
 */
#pragma once

#include <memory>

#include "features/authentication/data/datasources/auth_remote_data_source.h"
#include "features/authentication/domain/repositories/auth_repository.h"

/* A forward declaration is enough, as this header only holds a pointer to it; the source file
   includes the full type. */
class TokenStorage;

class AuthRepositoryImpl : public AuthRepository {
 public:
  AuthRepositoryImpl(std::shared_ptr<AuthRemoteDataSource> remote, std::shared_ptr<TokenStorage> tokenStorage);

  QCoro::Task<ApiKeyEntity> fetchApiKey(ApiKeyRequestEntity request) override;
  QCoro::Task<> saveToken(QString baseUrl, QString email, QString apiKey) override;
  QCoro::Task<> deleteToken(QString baseUrl) override;
  QCoro::Task<> saveSessionId(QString baseUrl, QString sessionId) override;
  QCoro::Task<> deleteSessionId(QString baseUrl) override;
  QCoro::Task<> saveCsrfToken(QString baseUrl, QString csrfToken) override;
  QCoro::Task<> deleteCsrfToken(QString baseUrl) override;

 private:
  /* Shared ownership lets a running fetchApiKey hold its own reference. */
  std::shared_ptr<AuthRemoteDataSource> remote_;
  std::shared_ptr<TokenStorage> tokenStorage_;
};
