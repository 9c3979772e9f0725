#pragma once

#include "core/json/enum_table.h"
#include "domain/channels/entities/user_topic_entity.h"
#include "domain/real_time_events/entities/live_change_entities.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CancelToken;

// The event types a queue is registered for.
enum class EventTypes {
  message,
  updateMessage,
  deleteMessage,
  reaction,
  updateMessageFlags,
  typing,
  presence,
  subscription,
  userTopic,
  realmUser,
  stream,
  realmEmoji,
  userStatus,
};

inline const EnumTable<EventTypes>& eventTypesTable() {
  static const EnumTable<EventTypes> table{
      {QStringLiteral("message"), EventTypes::message},
      {QStringLiteral("update_message"), EventTypes::updateMessage},
      {QStringLiteral("delete_message"), EventTypes::deleteMessage},
      {QStringLiteral("reaction"), EventTypes::reaction},
      {QStringLiteral("update_message_flags"), EventTypes::updateMessageFlags},
      {QStringLiteral("typing"), EventTypes::typing},
      {QStringLiteral("presence"), EventTypes::presence},
      {QStringLiteral("subscription"), EventTypes::subscription},
      {QStringLiteral("user_topic"), EventTypes::userTopic},
      {QStringLiteral("realm_user"), EventTypes::realmUser},
      {QStringLiteral("stream"), EventTypes::stream},
      {QStringLiteral("realm_emoji"), EventTypes::realmEmoji},
      {QStringLiteral("user_status"), EventTypes::userStatus},
  };
  return table;
}

// Every type the connection hands on, in table order.
inline QList<EventTypes> allHandledEventTypes() {
  QList<EventTypes> types;
  for (const auto& [word, type] : eventTypesTable().entries) types.append(type);
  return types;
}

struct RegisterQueueRequestBodyEntity {
  QList<EventTypes> eventTypes;
  // The parts of the initial state the answer should carry; empty: as the event types.
  QStringList fetchEventTypes;
  // Aborts the request when cancelled; none: runs to its end.
  std::shared_ptr<CancelToken> cancelToken;
};

// What the client keeps of a registration answer.
struct RegisterQueueEntity {
  QString queueId;
  qint64 lastEventId = -1;
  std::optional<QString> realmJitsiServerUrl;
  std::optional<qint64> maxStreamNameLength;
  std::optional<qint64> maxStreamDescriptionLength;
  std::optional<QList<UserTopicEntity>> userTopics;
  std::optional<QString> serverEmojiDataUrl;
  // The answer named the meeting address (it may be none: meetings are off).
  bool meetingUrlGiven = false;
  std::optional<qint64> zulipFeatureLevel;
  // The time-out the server recommends for a long poll.
  std::optional<qint64> longpollTimeoutSeconds;
  // The newest message the user had at registration.
  std::optional<qint64> maxMessageId;
  // The messages the user had not read at registration, ascending.
  std::optional<QList<qint64>> unreadMessageIds;
  // The channels the user muted.
  std::optional<QList<qint64>> mutedChannelIds;
  // The organization's own emoji.
  std::optional<QList<RealmEmojiEntity>> realmEmoji;

  friend bool operator==(const RegisterQueueEntity&, const RegisterQueueEntity&) = default;
};
