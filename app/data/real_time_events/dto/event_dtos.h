#pragma once

// The wire records of the event queue's events, read strictly: a missing key,
// a wrong type or an unknown enumeration word throws FormatException.

#include "core/enums/message_flag.h"
#include "core/enums/message_type.h"
#include "core/enums/reaction_op.h"
#include "core/enums/reaction_type.h"
#include "core/enums/update_message_flags_op.h"
#include "core/json/json_reader.h"
#include "data/channels/dto/subscription_dto.h"
#include "data/messages/dto/message_dto.h"
#include "data/messages/dto/recipient_dto.h"
#include "data/users/dto/presence_dto.h"
#include "domain/real_time_events/entities/event_entities.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct EventDto {
  EventDto(qint64 id, EventType type) : id(id), type(type) {}
  virtual ~EventDto() = default;

  qint64 id = 0;
  EventType type = EventType::unsupported;

  virtual std::shared_ptr<EventEntity> toEntity() const = 0;
  // The entities the event stands for: one, or one per user or message where
  // an event carries several.
  virtual QList<std::shared_ptr<EventEntity>> toEntities() const { return {toEntity()}; }
};

// Reads one event object with the reader of its "type"; heartbeats and unknown
// types give an UnsupportedEventDto.
std::unique_ptr<EventDto> parseEventDto(const JsonReader& json);

struct SenderDto {
  qint64 userId = 0;
  QString email;

  static SenderDto fromJson(const JsonReader& json);
  SenderEntity toEntity() const { return SenderEntity{userId}; }
};

struct TypingEventDto : EventDto {
  using EventDto::EventDto;
  TypingMessageType messageType = TypingMessageType::direct;
  TypingEventOp op = TypingEventOp::start;
  SenderDto sender;
  std::optional<QList<RecipientDto>> recipients;
  std::optional<qint64> streamId;
  std::optional<QString> topic;

  static TypingEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

struct MessageEventDto : EventDto {
  using EventDto::EventDto;
  MessageDto message;
  QStringList flags;
  std::optional<QString> localMessageId;

  static MessageEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

// The legacy shape ("user_id", "email", "server_timestamp", "presence") or the
// modern one ("presences": user id -> {"active_timestamp", "idle_timestamp"}).
struct PresenceEventDto : EventDto {
  using EventDto::EventDto;
  qint64 userId = 0;
  QString email;
  double serverTimestamp = 0;
  PresenceDto presence;
  // The modern shape's users, in key order; empty for the legacy shape.
  QList<std::pair<qint64, PresenceEntity>> presences;

  static PresenceEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
  QList<std::shared_ptr<EventEntity>> toEntities() const override;
};

struct UpdateMessageFlagsEventDto : EventDto {
  using EventDto::EventDto;
  UpdateMessageFlagsOp op = UpdateMessageFlagsOp::add;
  MessageFlag flag = MessageFlag::read;
  QList<qint64> messages;
  bool all = false;

  static UpdateMessageFlagsEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

struct ReactionEventDto : EventDto {
  using EventDto::EventDto;
  ReactionOp op = ReactionOp::add;
  qint64 userId = 0;
  qint64 messageId = 0;
  QString emojiName;
  QString emojiCode;
  ReactionType reactionType = ReactionType::unicode;

  static ReactionEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

// "message_id", or "message_ids" for a bulk deletion.
struct DeleteMessageEventDto : EventDto {
  using EventDto::EventDto;
  QList<qint64> messageIds;
  MessageType messageType = MessageType::stream;
  std::optional<qint64> streamId;
  std::optional<QString> topic;

  static DeleteMessageEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
  QList<std::shared_ptr<EventEntity>> toEntities() const override;
};

// An edit of the content, a move of messages, or both: "content" and
// "rendered_content" are absent when only the topic or channel changed.
struct UpdateMessageEventDto : EventDto {
  using EventDto::EventDto;
  std::optional<QString> content;
  std::optional<QString> renderedContent;
  qint64 messageId = 0;
  QList<qint64> messageIds;
  std::optional<qint64> streamId;
  std::optional<qint64> newStreamId;
  std::optional<QString> origSubject;
  std::optional<QString> subject;
  std::optional<QString> propagateMode;
  std::optional<qint64> editTimestamp;
  std::optional<bool> isMeMessage;
  bool renderingOnly = false;

  static UpdateMessageEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

// Base of the subscription events; fromJson picks the kind by "op".
struct SubscriptionEventDto : EventDto {
  using EventDto::EventDto;

  static std::unique_ptr<SubscriptionEventDto> fromJson(const JsonReader& json);
};

struct SubscriptionAddEventDto : SubscriptionEventDto {
  using SubscriptionEventDto::SubscriptionEventDto;
  QList<SubscriptionDto> subscriptions;

  std::shared_ptr<EventEntity> toEntity() const override;
};

struct SubscriptionUpdateEventDto : SubscriptionEventDto {
  SubscriptionUpdateEventDto(qint64 id, EventType type, qint64 streamId, SubscriptionProperty property,
                             SubscriptionValue value)
      : SubscriptionEventDto(id, type), streamId(streamId), property(property), value(std::move(value)) {}
  qint64 streamId;
  SubscriptionProperty property;
  SubscriptionValue value;

  std::shared_ptr<EventEntity> toEntity() const override;
};

// "remove": the user left the channels or was taken out of them.
struct SubscriptionRemoveEventDto : SubscriptionEventDto {
  using SubscriptionEventDto::SubscriptionEventDto;
  QList<qint64> streamIds;

  std::shared_ptr<EventEntity> toEntity() const override;
};

struct SubscriptionUnsupportedEventDto : SubscriptionEventDto {
  using SubscriptionEventDto::SubscriptionEventDto;

  std::shared_ptr<EventEntity> toEntity() const override;
};

struct UserTopicEventDto : EventDto {
  using EventDto::EventDto;
  qint64 streamId = 0;
  QString topicName;
  TopicVisibilityPolicy visibilityPolicy = TopicVisibilityPolicy::none;

  static UserTopicEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};

// Heartbeats and unknown types: the id, which must be a JSON integer.
struct UnsupportedEventDto : EventDto {
  explicit UnsupportedEventDto(qint64 id) : EventDto(id, EventType::unsupported) {}

  static UnsupportedEventDto fromJson(const JsonReader& json);
  std::shared_ptr<EventEntity> toEntity() const override;
};
