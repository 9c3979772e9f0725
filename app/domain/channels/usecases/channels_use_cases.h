/*
 * Wraps single repository operations in small objects: construct one with a shared repository,
 * then await the task that call() returns. Each call() here is a plain function, not a coroutine;
 * it hands back the repository's own task, so results and failures reach the awaiting caller
 * unaltered. Reads and changes of subscriptions, members and topics go through UsersRepository,
 * while channel creation and topic muting go through ChannelsRepository. The use case shares
 * ownership of its repository but adds no owner to the task, so the repository must be kept alive
 * until the task finishes.
 */
#pragma once

#include "domain/channels/repositories/channels_repository.h"
#include "domain/users/repositories/users_repository.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

// The user's subscriptions, without subscriber lists.
class GetSubscribedChannelsUseCase {
 public:
  explicit GetSubscribedChannelsUseCase(std::shared_ptr<UsersRepository> repository)
      : repository_(std::move(repository)) {}
  // The false argument is what leaves the subscriber lists out of the answer.
  QCoro::Task<QList<SubscriptionEntity>> call() { return repository_->getSubscribedChannels(false); }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class UpdateSubscriptionSettingsUseCase {
 public:
  explicit UpdateSubscriptionSettingsUseCase(std::shared_ptr<UsersRepository> repository)
      : repository_(std::move(repository)) {}
  // Taken by value and moved on, so a caller that passes a temporary causes no deep copy of the
  // request.
  QCoro::Task<UpdateSubscriptionResponseEntity> call(UpdateSubscriptionRequestEntity request) {
    return repository_->updateSubscriptionSettings(std::move(request));
  }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class AddSubscribersToChannelUseCase {
 public:
  explicit AddSubscribersToChannelUseCase(std::shared_ptr<UsersRepository> repository)
      : repository_(std::move(repository)) {}
  // A refusal the server explains throws ServerExceptionEntity.
  QCoro::Task<> call(AddSubscribersToChannelEntity request) {
    // The task carries no value, but it still has to be awaited to learn of a refusal.
    return repository_->addSubscribersToChannel(std::move(request));
  }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class GetChannelByIdUseCase {
 public:
  explicit GetChannelByIdUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<ChannelByIdResponseEntity> call(ChannelByIdRequestEntity request) {
    // The parameter may be gone before the returned task finishes, so the repository's task needs
    // its own copy of the request.
    return repository_->getChannelById(request);
  }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class GetChannelMembersUseCase {
 public:
  explicit GetChannelMembersUseCase(std::shared_ptr<UsersRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<ChannelMembersResponseEntity> call(ChannelMembersRequestEntity request) {
    // As in GetChannelByIdUseCase, the request is passed on without a move and may not outlive
    // this call.
    return repository_->getChannelMembers(request);
  }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class GetTopicsUseCase {
 public:
  explicit GetTopicsUseCase(std::shared_ptr<UsersRepository> repository) : repository_(std::move(repository)) {}
  // The list comes back as the repository delivers it; no sorting or filtering is added here.
  QCoro::Task<QList<TopicEntity>> call(qint64 channelId) { return repository_->getChannelTopics(channelId); }

 private:
  std::shared_ptr<UsersRepository> repository_;
};

class CreateChannelUseCase {
 public:
  explicit CreateChannelUseCase(std::shared_ptr<ChannelsRepository> repository) : repository_(std::move(repository)) {}
  // A taken name throws ServerExceptionEntity with the code "CHANNEL_ALREADY_EXISTS".
  QCoro::Task<CreateChannelResponseEntity> call(CreateChannelRequestEntity request) {
    return repository_->createChannel(std::move(request));
  }

 private:
  std::shared_ptr<ChannelsRepository> repository_;
};

class UpdateTopicMutingUseCase {
 public:
  explicit UpdateTopicMutingUseCase(std::shared_ptr<ChannelsRepository> repository)
      : repository_(std::move(repository)) {}
  // Returns no new topic state, so a caller that shows the policy has to update its own copy.
  QCoro::Task<> call(UpdateTopicMutingRequestEntity request) { return repository_->updateTopicMuting(std::move(request)); }

 private:
  std::shared_ptr<ChannelsRepository> repository_;
};
