/*
 * Forwards user, presence and channel requests to the remote data source and maps the answers to
 * domain entities. Each method is a coroutine with the same steps: copy the shared pointer, start
 * the source's task, await it, convert the result. Request entities arrive by value and so live in
 * the coroutine's frame across the suspension. Only updateMyStatus and addSubscribersToChannel
 * translate a ServerExceptionDto; the other methods let it pass as thrown.
 */
#include "data/users/repositories_impl/users_repository_impl.h"

#include "data/common/dto/server_exception_dto.h"

UsersRepositoryImpl::UsersRepositoryImpl(std::shared_ptr<UsersRemoteDataSource> dataSource)
    : dataSource_(std::move(dataSource)) {}

QCoro::Task<QList<UserEntity>> UsersRepositoryImpl::getUsers(UsersRequestEntity request) {
  // The local copy keeps the data source alive while the coroutine is suspended, even if this
  // repository is destroyed in the meantime. For that to hold, nothing after this line may touch a
  // member; the other methods follow the same rule.
  auto source = dataSource_;
  auto task = source->getUsers(request.toDto());
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<UserEntity> UsersRepositoryImpl::getUserById(qint64 userId) {
  auto source = dataSource_;
  auto task = source->getUserById(userId);
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<UserEntity> UsersRepositoryImpl::getOwnUser() {
  auto source = dataSource_;
  auto task = source->getOwnUser();
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<UserStatusEntity> UsersRepositoryImpl::getUserStatus(UserStatusRequestEntity request) {
  auto source = dataSource_;
  auto task = source->getUserStatus(request.toDto());
  const auto status = co_await std::move(task);
  co_return status.toEntity();
}

QCoro::Task<> UsersRepositoryImpl::updateMyStatus(UpdateMyStatusRequestEntity request) {
  auto source = dataSource_;
  // The try block has to span the co_await as well as the call, because an error raised inside the
  // task surfaces only when the task is awaited.
  try {
    auto task = source->updateMyStatus(request.toDto());
    co_await std::move(task);
  } catch (const ServerExceptionDto& error) {
    // Callers can catch a domain type here and need not know the DTO. Exceptions of other types
    // leave the method unchanged.
    throw error.toEntity();
  }
}

QCoro::Task<UserPresenceResponseEntity> UsersRepositoryImpl::getUserPresence(UserPresenceRequestEntity request) {
  auto source = dataSource_;
  auto task = source->getUserPresence(request.toDto());
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<PresencesResponseEntity> UsersRepositoryImpl::getAllPresences() {
  auto source = dataSource_;
  auto task = source->getAllPresences();
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<UpdatePresenceResponseEntity> UsersRepositoryImpl::updatePresence(UpdatePresenceRequestEntity request) {
  auto source = dataSource_;
  auto task = source->updatePresence(request.toDto());
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<QList<SubscriptionEntity>> UsersRepositoryImpl::getSubscribedChannels(bool includeSubscribers) {
  auto source = dataSource_;
  auto task = source->getSubscribedChannels(includeSubscribers);
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<UpdateSubscriptionResponseEntity> UsersRepositoryImpl::updateSubscriptionSettings(
    UpdateSubscriptionRequestEntity request) {
  auto source = dataSource_;
  auto task = source->updateSubscriptionSettings(request.toDto());
  const auto answer = co_await std::move(task);
  // UpdateSubscriptionResponseEntity adds no fields to its base, so the message is all there is to
  // carry over; the inner braces fill the ResponseEntity part.
  co_return UpdateSubscriptionResponseEntity{{answer.msg}};
}

QCoro::Task<> UsersRepositoryImpl::addSubscribersToChannel(AddSubscribersToChannelEntity request) {
  // The same translation as in updateMyStatus, again with both the call and the await inside the
  // try block.
  auto source = dataSource_;
  try {
    auto task = source->addSubscribersToChannel(request.toDto());
    co_await std::move(task);
  } catch (const ServerExceptionDto& error) {
    throw error.toEntity();
  }
}

QCoro::Task<ChannelByIdResponseEntity> UsersRepositoryImpl::getChannelById(ChannelByIdRequestEntity request) {
  auto source = dataSource_;
  auto task = source->getChannelById(request.toDto());
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<ChannelMembersResponseEntity> UsersRepositoryImpl::getChannelMembers(ChannelMembersRequestEntity request) {
  auto source = dataSource_;
  auto task = source->getChannelMembers(request.toDto());
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}

QCoro::Task<QList<TopicEntity>> UsersRepositoryImpl::getChannelTopics(qint64 channelId) {
  auto source = dataSource_;
  auto task = source->getChannelTopics(channelId);
  const auto answer = co_await std::move(task);
  co_return answer.toEntity();
}
