/*
 * One small callable object per user operation, each forwarding to the shared UsersRepository. The
 * calls add no caching, retries or error handling: the repository's task is returned as it is, and
 * its result or exception reaches the awaiter.
 */
#pragma once

#include "domain/users/repositories/users_repository.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

class GetUsersUseCase {
 public:
  explicit GetUsersUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  // Moving the request hands over its id list without another copy; the parameter is not used
  // afterwards.
  QCoro::Task<QList<UserEntity>> call(UsersRequestEntity request) { return repository_->getUsers(std::move(request)); }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class GetUserByIdUseCase {
 public:
  explicit GetUserByIdUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  // This is a plain function, not a coroutine, so the returned task gains no share in the
  // repository from it. An owner such as this object should stay alive until the task is done.
  QCoro::Task<UserEntity> call(qint64 userId) { return repository_->getUserById(userId); }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class GetOwnUserUseCase {
 public:
  explicit GetOwnUserUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<UserEntity> call() { return repository_->getOwnUser(); }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class GetUserStatusUseCase {
 public:
  explicit GetUserStatusUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  // The request holds a single integer, so passing it by copy costs no more than a move.
  QCoro::Task<UserStatusEntity> call(UserStatusRequestEntity request) { return repository_->getUserStatus(request); }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class UpdateMyStatusUseCase {
 public:
  explicit UpdateMyStatusUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  // A refusal the server explains throws ServerExceptionEntity.
  QCoro::Task<> call(UpdateMyStatusRequestEntity request) { return repository_->updateMyStatus(std::move(request)); }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class GetUserPresenceUseCase {
 public:
  explicit GetUserPresenceUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  // Takes the bare id and wraps it here, so callers need not build the request entity; call(7)
  // sends UserPresenceRequestEntity{7}.
  QCoro::Task<UserPresenceResponseEntity> call(qint64 userId) {
    return repository_->getUserPresence(UserPresenceRequestEntity{userId});
  }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class GetAllPresencesUseCase {
 public:
  explicit GetAllPresencesUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<PresencesResponseEntity> call() { return repository_->getAllPresences(); }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class UpdatePresenceUseCase {
 public:
  explicit UpdatePresenceUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  // The answer's presenceLastUpdateId is meant for the lastUpdateId of the next request. Nothing
  // is remembered here, so the caller has to carry it from one call to the next.
  QCoro::Task<UpdatePresenceResponseEntity> call(UpdatePresenceRequestEntity request) {
    return repository_->updatePresence(request);
  }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

// Handed to the conversations; the client never reports its own typing.
class SetTypingUseCase {
 public:
  explicit SetTypingUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}

 private:
  std::shared_ptr<UsersRepository> repository_;
};
