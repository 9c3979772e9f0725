#pragma once

// The events of the event queue as the rest of the application sees them.
// They travel as std::shared_ptr<const T>; the connection stamps
// organizationId before it hands an event on, nothing changes it afterwards.

#include "core/enums/message_flag.h"
#include "core/enums/reaction_op.h"
#include "core/enums/reaction_type.h"
#include "core/enums/update_message_flags_op.h"
#include "domain/channels/entities/subscription_entity.h"
#include "domain/channels/entities/subscription_value.h"
#include "domain/channels/entities/topic_visibility_policy.h"
#include "domain/messages/entities/message_entity.h"
#include "domain/real_time_events/entities/event_type.h"
#include "domain/users/entities/presence_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct EventEntity {
  EventEntity(qint64 id, EventType type) : id(id), type(type) {}
  virtual ~EventEntity() = default;

  qint64 id = 0;
  EventType type = EventType::unsupported;
  // -1 until the connection that received the event sets it.
  qint64 organizationId = -1;
};

struct SenderEntity {
  qint64 userId = 0;
  friend bool operator==(const SenderEntity&, const SenderEntity&) = default;
};

struct TypingEventEntity : EventEntity {
  TypingEventEntity(qint64 id, EventType type, TypingEventOp op, SenderEntity sender,
                    TypingMessageType messageType = TypingMessageType::direct, QList<qint64> recipientIds = {})
      : EventEntity(id, type), op(op), sender(sender), messageType(messageType), recipientIds(std::move(recipientIds)) {}
  TypingEventOp op;
  SenderEntity sender;
  TypingMessageType messageType;
  // The user ids of a direct typing's conversation, as the server lists them.
  QList<qint64> recipientIds;
};

struct MessageEventEntity : EventEntity {
  MessageEventEntity(qint64 id, EventType type, MessageEntity message, QStringList flags)
      : EventEntity(id, type), message(std::move(message)), flags(std::move(flags)) {}
  MessageEntity message;
  QStringList flags;
  // The id this client gave the message when it sent it from this queue; none otherwise.
  std::optional<QString> localMessageId;
};

struct PresenceEventEntity : EventEntity {
  PresenceEventEntity(qint64 id, EventType type, qint64 userId, PresenceEntity presence)
      : EventEntity(id, type), userId(userId), presence(std::move(presence)) {}
  qint64 userId;
  PresenceEntity presence;
};

struct UpdateMessageFlagsEventEntity : EventEntity {
  UpdateMessageFlagsEventEntity(qint64 id, EventType type, UpdateMessageFlagsOp op, MessageFlag flag,
                                QList<qint64> messages, bool all)
      : EventEntity(id, type), op(op), flag(flag), messages(std::move(messages)), all(all) {}
  UpdateMessageFlagsOp op;
  MessageFlag flag;
  QList<qint64> messages;
  bool all;
};

struct ReactionEventEntity : EventEntity {
  ReactionEventEntity(qint64 id, EventType type, ReactionOp op, qint64 userId, qint64 messageId, QString emojiName,
                      QString emojiCode, ReactionType reactionType)
      : EventEntity(id, type),
        op(op),
        userId(userId),
        messageId(messageId),
        emojiName(std::move(emojiName)),
        emojiCode(std::move(emojiCode)),
        reactionType(reactionType) {}
  ReactionOp op;
  qint64 userId;
  qint64 messageId;
  QString emojiName;
  QString emojiCode;
  ReactionType reactionType;
};

struct DeleteMessageEventEntity : EventEntity {
  DeleteMessageEventEntity(qint64 id, EventType type, qint64 messageId, std::optional<qint64> streamId,
                           std::optional<QString> topic)
      : EventEntity(id, type), messageId(messageId), streamId(streamId), topic(std::move(topic)) {}
  qint64 messageId;
  std::optional<qint64> streamId;
  std::optional<QString> topic;
};

struct UpdateMessageEventEntity : EventEntity {
  UpdateMessageEventEntity(qint64 id, EventType type, QString content, QString renderedContent, qint64 messageId)
      : EventEntity(id, type),
        content(std::move(content)),
        renderedContent(std::move(renderedContent)),
        messageId(messageId) {}
  // Empty, with hasContent false, for an edit that only moves messages.
  QString content;
  QString renderedContent;
  qint64 messageId;
  bool hasContent = true;
  // Every message the edit concerns (messageId among them); a move may take many.
  QList<qint64> messageIds;
  // Where the messages were and, for a move, where they went.
  std::optional<qint64> streamId;
  std::optional<qint64> newStreamId;
  std::optional<QString> origSubject;
  std::optional<QString> subject;
  // "change_one", "change_later" or "change_all" for a topic or channel move.
  std::optional<QString> propagateMode;
  // When a person edited the content; none for a move or a server's rendering update.
  std::optional<qint64> editTimestamp;
  // Whether the new content is a "/me" message; none when the content did not change.
  std::optional<bool> isMeMessage;

  bool isMove() const { return newStreamId.has_value() || subject.has_value(); }
};

// Base of the four kinds of subscription events.
struct SubscriptionEventEntity : EventEntity {
  using EventEntity::EventEntity;
};

struct SubscriptionAddEventEntity : SubscriptionEventEntity {
  SubscriptionAddEventEntity(qint64 id, EventType type, QList<SubscriptionEntity> subscriptions)
      : SubscriptionEventEntity(id, type), subscriptions(std::move(subscriptions)) {}
  QList<SubscriptionEntity> subscriptions;
};

struct SubscriptionUpdateEventEntity : SubscriptionEventEntity {
  SubscriptionUpdateEventEntity(qint64 id, EventType type, qint64 streamId, SubscriptionProperty property,
                                SubscriptionValue value)
      : SubscriptionEventEntity(id, type), streamId(streamId), property(property), value(std::move(value)) {}
  qint64 streamId;
  SubscriptionProperty property;
  SubscriptionValue value;
};

// The channels the user is no longer subscribed to.
struct SubscriptionRemoveEventEntity : SubscriptionEventEntity {
  SubscriptionRemoveEventEntity(qint64 id, EventType type, QList<qint64> streamIds)
      : SubscriptionEventEntity(id, type), streamIds(std::move(streamIds)) {}
  QList<qint64> streamIds;
};

// "peer_add" and "peer_remove": nothing beyond id and type.
struct SubscriptionUnsupportedEventEntity : SubscriptionEventEntity {
  using SubscriptionEventEntity::SubscriptionEventEntity;
};

struct UserTopicEventEntity : EventEntity {
  UserTopicEventEntity(qint64 id, EventType type, qint64 streamId, QString topicName,
                       TopicVisibilityPolicy visibilityPolicy)
      : EventEntity(id, type), streamId(streamId), topicName(std::move(topicName)), visibilityPolicy(visibilityPolicy) {}
  qint64 streamId;
  QString topicName;
  TopicVisibilityPolicy visibilityPolicy;
};

// Heartbeats and every type the client does not handle: only acknowledged.
struct UnsupportedEventEntity : EventEntity {
  explicit UnsupportedEventEntity(qint64 id) : EventEntity(id, EventType::unsupported) {}
};
