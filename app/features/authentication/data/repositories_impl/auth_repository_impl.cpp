/*
 * Joins the sign-in request and the credential storage behind one repository. A sign-in goes to
 * the remote source and comes back as a domain entity, while saving and deleting go to the token
 * storage under the server's base URL. Fetching a key stores nothing here: the caller has to pass
 * it on to saveToken.
 */
#include "features/authentication/data/repositories_impl/auth_repository_impl.h"

#include "services/token_storage/token_storage.h"

AuthRepositoryImpl::AuthRepositoryImpl(std::shared_ptr<AuthRemoteDataSource> remote,
                                       std::shared_ptr<TokenStorage> tokenStorage)
    : remote_(std::move(remote)), tokenStorage_(std::move(tokenStorage)) {}

QCoro::Task<ApiKeyEntity> AuthRepositoryImpl::fetchApiKey(ApiKeyRequestEntity request) {
  // The local reference keeps the source alive during the wait, even if this repository is
  // destroyed.
  auto remote = remote_;
  // Named: GCC 12 may destroy a temporary argument inside a co_await twice.
  auto dto = ApiKeyRequestDto::fromEntity(request);
  const auto answer = co_await remote->fetchApiKey(std::move(dto));
  co_return answer.toEntity();
}

QCoro::Task<> AuthRepositoryImpl::saveToken(QString baseUrl, QString email, QString apiKey) {
  // No coroutine of its own: the caller awaits the storage's task directly.
  return tokenStorage_->saveToken(std::move(baseUrl), std::move(email), std::move(apiKey));
}

QCoro::Task<> AuthRepositoryImpl::deleteToken(QString baseUrl) {
  return tokenStorage_->deleteToken(std::move(baseUrl));
}

QCoro::Task<> AuthRepositoryImpl::saveSessionId(QString baseUrl, QString sessionId) {
  return tokenStorage_->saveSessionIdCookie(std::move(baseUrl), std::move(sessionId));
}

QCoro::Task<> AuthRepositoryImpl::deleteSessionId(QString baseUrl) {
  return tokenStorage_->deleteSessionId(std::move(baseUrl));
}

QCoro::Task<> AuthRepositoryImpl::saveCsrfToken(QString baseUrl, QString csrfToken) {
  return tokenStorage_->saveCsrfTokenCookie(std::move(baseUrl), std::move(csrfToken));
}

QCoro::Task<> AuthRepositoryImpl::deleteCsrfToken(QString baseUrl) {
  return tokenStorage_->deleteCsrfToken(std::move(baseUrl));
}
