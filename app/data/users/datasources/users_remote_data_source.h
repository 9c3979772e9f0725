/*
 * Defines the interface through which callers reach user and channel operations without depending
 * on the HTTP client. Requests come in as DTOs or plain values, and results go out as DTOs through
 * a coroutine task that the caller awaits. Failures surface as exceptions from that await.
 */
#pragma once

#include "data/channels/dto/channel_dto.h"
#include "data/channels/dto/subscription_dto.h"
#include "data/channels/dto/topic_dto.h"
#include "data/users/dto/presence_dto.h"
#include "data/users/dto/user_dto.h"
#include "data/users/dto/user_status_dto.h"
#include "data/users/dto/users_request_dto.h"

#include <QCoro/QCoroTask>

// The chat server's users, presence, status, subscription and topic operations.
class UsersRemoteDataSource {
 public:
  // Lets an implementation be destroyed through a pointer to this interface.
  virtual ~UsersRemoteDataSource() = default;

  // The gravatar and custom profile field flags are not arguments here; the implementation picks
  // them.
  virtual QCoro::Task<UsersResponseDto> getUsers(UsersRequestDto request) = 0;
  virtual QCoro::Task<UserByIdResponseDto> getUserById(qint64 userId) = 0;
  virtual QCoro::Task<OwnUserResponseDto> getOwnUser() = 0;
  // The status taken out of the answer.
  virtual QCoro::Task<UserStatusDto> getUserStatus(UserStatusRequestDto request) = 0;
  // A refusal with a JSON body throws ServerExceptionDto.
  virtual QCoro::Task<> updateMyStatus(UpdateMyStatusRequestDto request) = 0;
  virtual QCoro::Task<UserPresenceResponseDto> getUserPresence(UserPresenceRequestDto request) = 0;
  virtual QCoro::Task<PresencesResponseDto> getAllPresences() = 0;
  // The status is given as a typed value; turning it into the server's text is the
  // implementation's task.
  virtual QCoro::Task<UpdatePresenceResponseDto> updatePresence(UpdatePresenceRequestDto request) = 0;

  virtual QCoro::Task<SubscriptionsResponseDto> getSubscribedChannels(bool includeSubscribers) = 0;
  // No translation of refusals is promised here, in contrast to addSubscribersToChannel, so
  // callers should be ready for the HTTP layer's own exception.
  virtual QCoro::Task<UpdateSubscriptionSettingsResponseDto> updateSubscriptionSettings(
      UpdateSubscriptionSettingsRequestDto request) = 0;
  // A refusal with a JSON body throws ServerExceptionDto.
  virtual QCoro::Task<> addSubscribersToChannel(AddSubscribersToChannelDto request) = 0;
  virtual QCoro::Task<ChannelByIdResponseDto> getChannelById(ChannelByIdRequestDto request) = 0;
  virtual QCoro::Task<ChannelMembersResponseDto> getChannelMembers(ChannelMembersRequestDto request) = 0;
  virtual QCoro::Task<TopicsResponseDto> getChannelTopics(qint64 channelId) = 0;
};
