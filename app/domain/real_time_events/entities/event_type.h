/*
 * Maps the words the server uses in events to enum values. Each table is a function-local static:
 * it is built on the first call, with initialization that is safe across threads, and the returned
 * reference stays usable until static objects are destroyed at exit. Event types have a lookup
 * with a fallback here, while the other enums expose just their table, so their callers decide
 * what an unknown word means.
 */
#pragma once

#include "core/json/enum_table.h"

#include <QStringView>

// The kind of an event of the event queue.
enum class EventType {
  typing,
  message,
  heartbeat,
  presence,
  updateMessageFlags,
  reaction,
  deleteMessage,
  updateMessage,
  subscription,
  userTopic,
  stream,
  realmEmoji,
  userStatus,
  realmUser,
  unsupported,
};

inline const EnumTable<EventType>& eventTypeTable() {
  static const EnumTable<EventType> table{
      {QStringLiteral("typing"), EventType::typing},
      {QStringLiteral("message"), EventType::message},
      {QStringLiteral("heartbeat"), EventType::heartbeat},
      {QStringLiteral("presence"), EventType::presence},
      {QStringLiteral("update_message_flags"), EventType::updateMessageFlags},
      {QStringLiteral("reaction"), EventType::reaction},
      {QStringLiteral("delete_message"), EventType::deleteMessage},
      {QStringLiteral("update_message"), EventType::updateMessage},
      {QStringLiteral("subscription"), EventType::subscription},
      {QStringLiteral("user_topic"), EventType::userTopic},
      {QStringLiteral("stream"), EventType::stream},
      {QStringLiteral("realm_emoji"), EventType::realmEmoji},
      {QStringLiteral("user_status"), EventType::userStatus},
      {QStringLiteral("realm_user"), EventType::realmUser},
      {QStringLiteral("unsupported"), EventType::unsupported},
  };
  return table;
}

// The type of a wire word; any other word is unsupported.
inline EventType eventTypeFromJson(QStringView word) {
  // The lookup yields no value for a word outside the table, and value_or turns that into
  // unsupported, so a new kind of event does not need an error path here. "reaction" gives
  // reaction; "some_new_kind" gives unsupported, the same as the literal word "unsupported".
  return eventTypeTable().tryFromWire(word).value_or(EventType::unsupported);
}

// Whether a typing notice starts or stops.
enum class TypingEventOp { start, stop };

inline const EnumTable<TypingEventOp>& typingEventOpTable() {
  static const EnumTable<TypingEventOp> table{
      {QStringLiteral("start"), TypingEventOp::start},
      {QStringLiteral("stop"), TypingEventOp::stop},
  };
  return table;
}

// Where someone types: a direct conversation or a channel topic.
enum class TypingMessageType { direct, stream };

inline const EnumTable<TypingMessageType>& typingMessageTypeTable() {
  // Two words lead to direct: "direct" and "private" both give TypingMessageType::direct, so code
  // that switches on the enum needs no case for the older word.
  static const EnumTable<TypingMessageType> table{
      {QStringLiteral("direct"), TypingMessageType::direct},
      {QStringLiteral("stream"), TypingMessageType::stream},
      // Older servers' word for a direct conversation.
      {QStringLiteral("private"), TypingMessageType::direct},
  };
  return table;
}

// The operation of a subscription event.
enum class SubscriptionOp { add, peerAdd, remove, peerRemove, update };

inline const EnumTable<SubscriptionOp>& subscriptionOpTable() {
  static const EnumTable<SubscriptionOp> table{
      {QStringLiteral("add"), SubscriptionOp::add},
      {QStringLiteral("peer_add"), SubscriptionOp::peerAdd},
      {QStringLiteral("remove"), SubscriptionOp::remove},
      {QStringLiteral("peer_remove"), SubscriptionOp::peerRemove},
      {QStringLiteral("update"), SubscriptionOp::update},
  };
  return table;
}
