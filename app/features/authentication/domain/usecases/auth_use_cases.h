/*
 * Gives each credential operation a small class with a single call method. Fetching, saving and
 * deleting go through the repository, while the three getters read the token storage directly,
 * because the repository interface has no read methods. Each call forwards its arguments and
 * returns the underlying task, adding no check or retry, so errors reach the caller as they are. A
 * password sign-in takes two steps: fetch the key, then save it under the base URL that later
 * reads and deletes will use.
 */
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "features/authentication/domain/repositories/auth_repository.h"
#include "services/token_storage/token_storage.h"

/* Trades a user name and password for the API key and e-mail address. It does not save them; that
   is the job of SaveTokenUseCase. */
class FetchApiKeyUseCase {
 public:
  explicit FetchApiKeyUseCase(std::shared_ptr<AuthRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<ApiKeyEntity> call(QString username, QString password) {
    return repository_->fetchApiKey(ApiKeyRequestEntity{std::move(username), std::move(password)});
  }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

/* Saves the e-mail address along with the API key, unlike the session id and CSRF token, which are
   saved with the base URL alone. */
class SaveTokenUseCase {
 public:
  explicit SaveTokenUseCase(std::shared_ptr<AuthRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<> call(QString baseUrl, QString email, QString apiKey) {
    return repository_->saveToken(std::move(baseUrl), std::move(email), std::move(apiKey));
  }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

/* Asks for the deletion of the API key; the session id and the CSRF token have delete classes of
   their own. */
class DeleteTokenUseCase {
 public:
  explicit DeleteTokenUseCase(std::shared_ptr<AuthRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<> call(QString baseUrl) { return repository_->deleteToken(std::move(baseUrl)); }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

/* The session id is saved by a call separate from the CSRF token, so a caller that needs both has
   to await both. */
class SaveSessionIdUseCase {
 public:
  explicit SaveSessionIdUseCase(std::shared_ptr<AuthRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<> call(QString baseUrl, QString sessionId) {
    return repository_->saveSessionId(std::move(baseUrl), std::move(sessionId));
  }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

class DeleteSessionIdUseCase {
 public:
  explicit DeleteSessionIdUseCase(std::shared_ptr<AuthRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<> call(QString baseUrl) { return repository_->deleteSessionId(std::move(baseUrl)); }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

class SaveCsrftokenUseCase {
 public:
  explicit SaveCsrftokenUseCase(std::shared_ptr<AuthRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<> call(QString baseUrl, QString csrfToken) {
    return repository_->saveCsrfToken(std::move(baseUrl), std::move(csrfToken));
  }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

class DeleteCsrftokenUseCase {
 public:
  explicit DeleteCsrftokenUseCase(std::shared_ptr<AuthRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<> call(QString baseUrl) { return repository_->deleteCsrfToken(std::move(baseUrl)); }

 private:
  std::shared_ptr<AuthRepository> repository_;
};

/* Reads from the storage, not the repository. The result is optional, so the caller has to handle
   a server without a token. */
class GetTokenUseCase {
 public:
  explicit GetTokenUseCase(std::shared_ptr<TokenStorage> storage) : storage_(std::move(storage)) {}
  QCoro::Task<std::optional<QString>> call(QString baseUrl) { return storage_->getToken(std::move(baseUrl)); }

 private:
  std::shared_ptr<TokenStorage> storage_;
};

class GetSessionIdUseCase {
 public:
  explicit GetSessionIdUseCase(std::shared_ptr<TokenStorage> storage) : storage_(std::move(storage)) {}
  QCoro::Task<std::optional<QString>> call(QString baseUrl) { return storage_->getSessionId(std::move(baseUrl)); }

 private:
  std::shared_ptr<TokenStorage> storage_;
};

/* Must be given the same base URL that SaveCsrftokenUseCase was called with. */
class GetCsrftokenUseCase {
 public:
  explicit GetCsrftokenUseCase(std::shared_ptr<TokenStorage> storage) : storage_(std::move(storage)) {}
  QCoro::Task<std::optional<QString>> call(QString baseUrl) { return storage_->getCsrftoken(std::move(baseUrl)); }

 private:
  std::shared_ptr<TokenStorage> storage_;
};
