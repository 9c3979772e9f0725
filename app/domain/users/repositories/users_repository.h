/*
 * Interface to the server's data on users, their presence and status, and on channels with their
 * members and topics. The use cases call it through a shared pointer and await the tasks it
 * returns. Request entities are passed by value, so an implementation written as a coroutine keeps
 * its own copy across suspensions.
 */
#pragma once

#include "domain/channels/entities/channel_request_entities.h"
#include "domain/channels/entities/channel_response_entities.h"
#include "domain/channels/entities/subscription_entity.h"
#include "domain/channels/entities/topic_entity.h"
#include "domain/users/entities/user_entity.h"
#include "domain/users/entities/user_request_entities.h"
#include "domain/users/entities/user_response_entities.h"
#include "domain/users/entities/user_status_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

// Users, presence and status; subscriptions, channels and topics.
class UsersRepository {
 public:
  // Virtual, so that deleting an implementation through this interface runs its own destructor.
  virtual ~UsersRepository() = default;

  // Absent ids and an empty list are different requests: the first asks for all users, the second
  // is a present list with no ids.
  virtual QCoro::Task<QList<UserEntity>> getUsers(UsersRequestEntity request) = 0;
  virtual QCoro::Task<UserEntity> getUserById(qint64 userId) = 0;
  virtual QCoro::Task<UserEntity> getOwnUser() = 0;
  virtual QCoro::Task<UserStatusEntity> getUserStatus(UserStatusRequestEntity request) = 0;
  // A refusal the server explains throws ServerExceptionEntity.
  virtual QCoro::Task<> updateMyStatus(UpdateMyStatusRequestEntity request) = 0;
  virtual QCoro::Task<UserPresenceResponseEntity> getUserPresence(UserPresenceRequestEntity request) = 0;
  // The answer is keyed by e-mail address, while getUserPresence asks by user id; matching the two
  // needs the user's email.
  virtual QCoro::Task<PresencesResponseEntity> getAllPresences() = 0;
  virtual QCoro::Task<UpdatePresenceResponseEntity> updatePresence(UpdatePresenceRequestEntity request) = 0;

  virtual QCoro::Task<QList<SubscriptionEntity>> getSubscribedChannels(bool includeSubscribers) = 0;
  virtual QCoro::Task<UpdateSubscriptionResponseEntity> updateSubscriptionSettings(
      UpdateSubscriptionRequestEntity request) = 0;
  // A refusal the server explains throws ServerExceptionEntity.
  virtual QCoro::Task<> addSubscribersToChannel(AddSubscribersToChannelEntity request) = 0;
  virtual QCoro::Task<ChannelByIdResponseEntity> getChannelById(ChannelByIdRequestEntity request) = 0;
  virtual QCoro::Task<ChannelMembersResponseEntity> getChannelMembers(ChannelMembersRequestEntity request) = 0;
  virtual QCoro::Task<QList<TopicEntity>> getChannelTopics(qint64 channelId) = 0;
};
