#pragma once

#include "data/channels/dto/channel_dto.h"
#include "data/channels/dto/subscription_dto.h"
#include "data/channels/dto/topic_dto.h"
#include "data/users/dto/presence_dto.h"
#include "data/users/dto/user_dto.h"
#include "data/users/dto/user_status_dto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;

// The chat server's user, presence, status, subscription and topic endpoints on
// the main HTTP client. Values that are none are left out of queries and forms.
class UsersApiClient {
 public:
  explicit UsersApiClient(std::shared_ptr<HttpClient> client);

  // GET "/users"
  QCoro::Task<UsersResponseDto> getUsers(bool clientGravatar, bool includeCustomProfileFields,
                                         std::optional<QString> userIds);
  // GET "/users/{id}"
  QCoro::Task<UserByIdResponseDto> getUserById(qint64 userId, bool includeCustomProfileFields);
  // GET "/users/me"
  QCoro::Task<OwnUserResponseDto> getOwnUser();
  // GET "/users/{id}/status"
  QCoro::Task<UserStatusResponseDto> getUserStatus(qint64 userId);
  // POST "/users/me/status"; the answer is not read.
  QCoro::Task<> updateMyStatus(std::optional<QString> statusText, std::optional<QString> emojiName,
                               std::optional<QString> emojiCode);
  // GET "/users/{id}/presence"
  QCoro::Task<UserPresenceResponseDto> getUserPresence(qint64 userId);
  // GET "/realm/presence"
  QCoro::Task<PresencesResponseDto> getAllPresences();
  // POST "/users/me/presence" with the values in the query.
  QCoro::Task<UpdatePresenceResponseDto> updatePresence(std::optional<qint64> lastUpdateId, bool newUserInput,
                                                        QString status, bool pingOnly);

  // GET "/users/me/subscriptions"
  QCoro::Task<SubscriptionsResponseDto> getSubscribedChannels(bool includeSubscribers);
  // POST "/users/me/subscriptions/properties"
  QCoro::Task<UpdateSubscriptionSettingsResponseDto> updateSubscriptionSettings(QString subscriptionData);
  // POST "/users/me/subscriptions"; the answer is not read.
  QCoro::Task<> addSubscribersToChannel(QString subscriptions, QString principals);
  // GET "/streams/{id}"
  QCoro::Task<ChannelByIdResponseDto> getChannelById(qint64 channelId);
  // GET "/streams/{id}/members"
  QCoro::Task<ChannelMembersResponseDto> getChannelMembers(qint64 channelId);
  // GET "/users/me/{id}/topics"
  QCoro::Task<TopicsResponseDto> getChannelTopics(qint64 channelId);

 private:
  std::shared_ptr<HttpClient> client_;
};
