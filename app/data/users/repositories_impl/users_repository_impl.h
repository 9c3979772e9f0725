/*
 * Declares the repository that serves the domain's user, presence and channel calls from a remote
 * data source. Callers work with the UsersRepository interface and with entities, while the DTOs
 * stay behind it. It keeps no answers, so every call asks the source again.
 */
#pragma once

#include "data/users/datasources/users_remote_data_source.h"
#include "domain/users/repositories/users_repository.h"

#include <memory>

class UsersRepositoryImpl : public UsersRepository {
 public:
  explicit UsersRepositoryImpl(std::shared_ptr<UsersRemoteDataSource> dataSource);

  /* Requests are taken by value since a coroutine stores such parameters in its frame; a reference
     could dangle once the caller's temporary is gone. */
  QCoro::Task<QList<UserEntity>> getUsers(UsersRequestEntity request) override;
  QCoro::Task<UserEntity> getUserById(qint64 userId) override;
  QCoro::Task<UserEntity> getOwnUser() override;
  QCoro::Task<UserStatusEntity> getUserStatus(UserStatusRequestEntity request) override;
  QCoro::Task<> updateMyStatus(UpdateMyStatusRequestEntity request) override;
  QCoro::Task<UserPresenceResponseEntity> getUserPresence(UserPresenceRequestEntity request) override;
  QCoro::Task<PresencesResponseEntity> getAllPresences() override;
  QCoro::Task<UpdatePresenceResponseEntity> updatePresence(UpdatePresenceRequestEntity request) override;

  QCoro::Task<QList<SubscriptionEntity>> getSubscribedChannels(bool includeSubscribers) override;
  QCoro::Task<UpdateSubscriptionResponseEntity> updateSubscriptionSettings(
      UpdateSubscriptionRequestEntity request) override;
  QCoro::Task<> addSubscribersToChannel(AddSubscribersToChannelEntity request) override;
  QCoro::Task<ChannelByIdResponseEntity> getChannelById(ChannelByIdRequestEntity request) override;
  QCoro::Task<ChannelMembersResponseEntity> getChannelMembers(ChannelMembersRequestEntity request) override;
  QCoro::Task<QList<TopicEntity>> getChannelTopics(qint64 channelId) override;

 private:
  /* Must not be null, as the methods call through it unchecked. Running calls hold copies of it
     and may outlive the repository. */
  std::shared_ptr<UsersRemoteDataSource> dataSource_;
};
