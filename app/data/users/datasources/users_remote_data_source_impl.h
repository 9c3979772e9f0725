/*
 * Declares the data source that serves user and channel operations through a UsersApiClient. A
 * call goes from the interface method to that API client and on to the HTTP client, and the answer
 * comes back the same way. The object keeps nothing else between calls, so they need no particular
 * order.
 */
#pragma once

#include "data/users/api/users_api_client.h"
#include "data/users/datasources/users_remote_data_source.h"

#include <memory>

// A forward declaration is enough, as this header only names the type inside a shared_ptr; the
// source file includes the full definition.
class HttpClient;

class UsersRemoteDataSourceImpl : public UsersRemoteDataSource {
 public:
  // `client`: the main HTTP client.
  explicit UsersRemoteDataSourceImpl(std::shared_ptr<HttpClient> client);

  QCoro::Task<UsersResponseDto> getUsers(UsersRequestDto request) override;
  QCoro::Task<UserByIdResponseDto> getUserById(qint64 userId) override;
  QCoro::Task<OwnUserResponseDto> getOwnUser() override;
  // May answer without a status request: a server known to be too old yields a default
  // UserStatusDto.
  QCoro::Task<UserStatusDto> getUserStatus(UserStatusRequestDto request) override;
  QCoro::Task<> updateMyStatus(UpdateMyStatusRequestDto request) override;
  QCoro::Task<UserPresenceResponseDto> getUserPresence(UserPresenceRequestDto request) override;
  QCoro::Task<PresencesResponseDto> getAllPresences() override;
  QCoro::Task<UpdatePresenceResponseDto> updatePresence(UpdatePresenceRequestDto request) override;

  QCoro::Task<SubscriptionsResponseDto> getSubscribedChannels(bool includeSubscribers) override;
  QCoro::Task<UpdateSubscriptionSettingsResponseDto> updateSubscriptionSettings(
      UpdateSubscriptionSettingsRequestDto request) override;
  QCoro::Task<> addSubscribersToChannel(AddSubscribersToChannelDto request) override;
  QCoro::Task<ChannelByIdResponseDto> getChannelById(ChannelByIdRequestDto request) override;
  QCoro::Task<ChannelMembersResponseDto> getChannelMembers(ChannelMembersRequestDto request) override;
  QCoro::Task<TopicsResponseDto> getChannelTopics(qint64 channelId) override;

 private:
  // Shared so that each running coroutine can hold its own reference and finish after this object
  // is destroyed.
  std::shared_ptr<UsersApiClient> api_;
};
