/*
 * Turns the JSON events of a server's queue into typed DTOs, and those into entities for the
 * domain. parseEventDto reads "type" and hands the event to the matching fromJson; toEntity then
 * gives one entity, while toEntities covers the presence and deletion events that speak of several
 * users or messages. Events the client does not read still yield a DTO with their id, so they can
 * be acknowledged. A new event type needs both a DTO and a case in that switch.
 */
#include "data/real_time_events/dto/event_dtos.h"

#include "core/network/json_body.h"
#include "core/utils/whole_number.h"
#include "data/real_time_events/dto/live_change_dtos.h"
#include "data/users/dto/id_list_text.h"

#include <QDebug>

namespace {

const QString kId = QStringLiteral("id");
const QString kType = QStringLiteral("type");

// The kind readers read "type" through the same table as parseEventDto.
EventType readType(const JsonReader& json) {
  return eventTypeFromJson(json.str(kType));
}

// A JSON value as plain text, as the subscription failures show it.
QString plainText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  // A missing key gives an undefined value, which is shown just like an explicit null.
  if (value.isNull() || value.isUndefined()) return QStringLiteral("null");
  return QString::fromUtf8(encodeJsonBody(value));
}

// Callers check an optional, call this when it is empty and dereference it on the next lines, so
// this must never return.
[[noreturn]] void fail(const JsonReader& json, const QString& key, const QString& message, const QJsonValue& value) {
  throw FormatException(json.keyPath(key), message + plainText(value));
}

}  // namespace

SenderDto SenderDto::fromJson(const JsonReader& json) {
  return SenderDto{wholeNumber(json, QStringLiteral("user_id")), json.str(QStringLiteral("email"))};
}

TypingEventDto TypingEventDto::fromJson(const JsonReader& json) {
  TypingEventDto dto(wholeNumber(json, kId), readType(json));
  dto.messageType = json.enumValue(QStringLiteral("message_type"), typingMessageTypeTable());
  dto.op = json.enumValue(QStringLiteral("op"), typingEventOpTable());
  dto.sender = SenderDto::fromJson(json.object(QStringLiteral("sender")));
  // Recipients, stream and topic may each be missing, and nothing here checks them against the
  // message type. Code that uses one of them has to handle its absence.
  if (const auto recipients = json.optArray(QStringLiteral("recipients"))) {
    dto.recipients = recipients->map(&RecipientDto::fromJson);
  }
  dto.streamId = optWholeNumber(json, QStringLiteral("stream_id"));
  dto.topic = json.optStr(QStringLiteral("topic"));
  return dto;
}

std::shared_ptr<EventEntity> TypingEventDto::toEntity() const {
  QList<qint64> recipientIds;
  // An absent recipient list is treated as an empty one.
  for (const RecipientDto& recipient : recipients.value_or(QList<RecipientDto>())) recipientIds.append(recipient.userId);
  return std::make_shared<TypingEventEntity>(id, type, op, sender.toEntity(), messageType, std::move(recipientIds));
}

MessageEventDto MessageEventDto::fromJson(const JsonReader& json) {
  MessageEventDto dto(wholeNumber(json, kId), readType(json));
  dto.message = MessageDto::fromJson(json.object(QStringLiteral("message")));
  // The flags stand beside the message in the event, not inside it, which is why the entity also
  // receives them separately.
  dto.flags = json.array(QStringLiteral("flags")).strings();
  dto.localMessageId = json.optStr(QStringLiteral("local_message_id"));
  return dto;
}

std::shared_ptr<EventEntity> MessageEventDto::toEntity() const {
  auto entity = std::make_shared<MessageEventEntity>(id, type, message.toEntity(), flags);
  entity->localMessageId = localMessageId;
  return entity;
}

PresenceEventDto PresenceEventDto::fromJson(const JsonReader& json) {
  PresenceEventDto dto(wholeNumber(json, kId), readType(json));
  // Two shapes are accepted. If "presences" is there, it maps user ids to timestamps, and the
  // function returns without reading the single-user keys, so userId, email and presence keep
  // their defaults. Otherwise the event describes one user and those keys are read below.
  if (const auto presences = json.optObject(QStringLiteral("presences"))) {
    const QJsonObject& users = presences->json();
    // QJsonObject goes through its keys in text order, so user "10" comes before user "9".
    for (auto it = users.begin(); it != users.end(); ++it) {
      bool isId = false;
      const qint64 userId = it.key().toLongLong(&isId);
      // The whole key has to be a number: "42" gives 42, while "4x" makes the entire event fail,
      // not just this entry.
      if (!isId) throw FormatException(presences->keyPath(it.key()), QStringLiteral("not a user id"));
      const JsonReader user = presences->object(it.key());
      // A missing time counts as 0 and so loses to any later one. With active 100 and idle 160 the
      // user is idle as of 160; with active 100 and no idle time the user is active as of 100.
      // Equal times count as active.
      const qint64 active = optWholeNumber(user, QStringLiteral("active_timestamp")).value_or(0);
      const qint64 idle = optWholeNumber(user, QStringLiteral("idle_timestamp")).value_or(0);
      // The newer of the two times tells the state the user was last seen in.
      const PresenceDetailEntity detail = active >= idle ? PresenceDetailEntity{PresenceStatus::active, active}
                                                         : PresenceDetailEntity{PresenceStatus::idle, idle};
      // This shape gives one state per user, so the same detail fills both parts of the entity.
      dto.presences.append({userId, PresenceEntity{detail, detail}});
    }
    return dto;
  }
  dto.userId = wholeNumber(json, QStringLiteral("user_id"));
  dto.email = json.str(QStringLiteral("email"));
  dto.serverTimestamp = json.number(QStringLiteral("server_timestamp"));
  dto.presence = PresenceDto::fromJson(json.object(QStringLiteral("presence")));
  return dto;
}

std::shared_ptr<EventEntity> PresenceEventDto::toEntity() const {
  // Only the first user of the map shape is returned here. A caller that must not lose the others
  // has to use toEntities.
  if (!presences.isEmpty()) return std::make_shared<PresenceEventEntity>(id, type, presences[0].first, presences[0].second);
  return std::make_shared<PresenceEventEntity>(id, type, userId, presence.toEntity());
}

QList<std::shared_ptr<EventEntity>> PresenceEventDto::toEntities() const {
  // An empty list is taken as the single-user shape and gives one entity. Otherwise there is one
  // entity per user, all with the same event id and type.
  if (presences.isEmpty()) return {toEntity()};
  QList<std::shared_ptr<EventEntity>> out;
  for (const auto& [user, state] : presences) out.append(std::make_shared<PresenceEventEntity>(id, type, user, state));
  return out;
}

UpdateMessageFlagsEventDto UpdateMessageFlagsEventDto::fromJson(const JsonReader& json) {
  UpdateMessageFlagsEventDto dto(wholeNumber(json, kId), readType(json));
  dto.op = json.enumValue(QStringLiteral("op"), updateMessageFlagsOpTable());
  dto.flag = json.enumValue(QStringLiteral("flag"), messageFlagTable());
  // The list and "all" are read independently and passed on as they came. An event with "all" set
  // is not expanded into message ids here, so the receiver has to look at both.
  dto.messages = wholeNumbers(json.array(QStringLiteral("messages")));
  dto.all = json.boolean(QStringLiteral("all"));
  return dto;
}

std::shared_ptr<EventEntity> UpdateMessageFlagsEventDto::toEntity() const {
  return std::make_shared<UpdateMessageFlagsEventEntity>(id, type, op, flag, messages, all);
}

ReactionEventDto ReactionEventDto::fromJson(const JsonReader& json) {
  ReactionEventDto dto(wholeNumber(json, kId), readType(json));
  // Adding and removing a reaction share this reader, so a removal must carry the same keys as an
  // addition.
  dto.op = json.enumValue(QStringLiteral("op"), reactionOpTable());
  dto.userId = wholeNumber(json, QStringLiteral("user_id"));
  dto.messageId = wholeNumber(json, QStringLiteral("message_id"));
  dto.emojiName = json.str(QStringLiteral("emoji_name"));
  dto.emojiCode = json.str(QStringLiteral("emoji_code"));
  dto.reactionType = json.enumValue(QStringLiteral("reaction_type"), reactionTypeTable());
  return dto;
}

std::shared_ptr<EventEntity> ReactionEventDto::toEntity() const {
  return std::make_shared<ReactionEventEntity>(id, type, op, userId, messageId, emojiName, emojiCode, reactionType);
}

DeleteMessageEventDto DeleteMessageEventDto::fromJson(const JsonReader& json) {
  DeleteMessageEventDto dto(wholeNumber(json, kId), readType(json));
  // A deletion comes either as a list or as a single "message_id". The single id becomes a list of
  // one, so the rest of the code handles one form only.
  if (const auto ids = json.optArray(QStringLiteral("message_ids"))) {
    dto.messageIds = wholeNumbers(*ids);
  } else {
    dto.messageIds = {wholeNumber(json, QStringLiteral("message_id"))};
  }
  // Keeps the rule that a parsed deletion names at least one message. Without it toEntities would
  // give nothing, and toEntity would report message 0.
  if (dto.messageIds.isEmpty()) throw FormatException(json.keyPath(QStringLiteral("message_ids")), QStringLiteral("empty list"));
  dto.messageType = json.enumValue(QStringLiteral("message_type"), messageTypeTable());
  dto.streamId = optWholeNumber(json, QStringLiteral("stream_id"));
  dto.topic = json.optStr(QStringLiteral("topic"));
  return dto;
}

std::shared_ptr<EventEntity> DeleteMessageEventDto::toEntity() const {
  // Covers the first message only: for a deletion of 7, 8 and 9 this gives the entity for 7, while
  // toEntities gives all three. value(0) returns 0 on an empty list instead of failing, which can
  // only matter for a DTO that was not built by fromJson.
  return std::make_shared<DeleteMessageEventEntity>(id, type, messageIds.value(0), streamId, topic);
}

QList<std::shared_ptr<EventEntity>> DeleteMessageEventDto::toEntities() const {
  QList<std::shared_ptr<EventEntity>> out;
  for (const qint64 messageId : messageIds) {
    out.append(std::make_shared<DeleteMessageEventEntity>(id, type, messageId, streamId, topic));
  }
  return out;
}

UpdateMessageEventDto UpdateMessageEventDto::fromJson(const JsonReader& json) {
  UpdateMessageEventDto dto(wholeNumber(json, kId), readType(json));
  // Only the event id, the type and "message_id" are required. The other keys stay empty when
  // absent, so that later code can tell "not sent" from an empty text.
  dto.content = json.optStr(QStringLiteral("content"));
  dto.renderedContent = json.optStr(QStringLiteral("rendered_content"));
  dto.messageId = wholeNumber(json, QStringLiteral("message_id"));
  if (const auto ids = json.optArray(QStringLiteral("message_ids"))) dto.messageIds = wholeNumbers(*ids);
  // Makes sure the list includes the message the event names. With message_id 5, the ids [6, 7]
  // become [5, 6, 7], [4, 5] stays as it is, and a missing list becomes [5].
  if (!dto.messageIds.contains(dto.messageId)) dto.messageIds.prepend(dto.messageId);
  dto.streamId = optWholeNumber(json, QStringLiteral("stream_id"));
  dto.newStreamId = optWholeNumber(json, QStringLiteral("new_stream_id"));
  dto.origSubject = json.optStr(QStringLiteral("orig_subject"));
  dto.subject = json.optStr(QStringLiteral("subject"));
  dto.propagateMode = json.optStr(QStringLiteral("propagate_mode"));
  dto.editTimestamp = optWholeNumber(json, QStringLiteral("edit_timestamp"));
  dto.isMeMessage = json.optBoolean(QStringLiteral("is_me_message"));
  // Servers before "rendering_only" tell a rendering update by leaving out "user_id".
  dto.renderingOnly =
      json.optBoolean(QStringLiteral("rendering_only")).value_or(!json.has(QStringLiteral("user_id")));
  return dto;
}

std::shared_ptr<EventEntity> UpdateMessageEventDto::toEntity() const {
  auto entity = std::make_shared<UpdateMessageEventEntity>(id, type, content.value_or(QString()),
                                                           renderedContent.value_or(QString()), messageId);
  // The constructor takes plain strings, so an absent text has already become an empty one. This
  // flag keeps the difference: content sent as "" sets it, while a change of topic alone does not.
  entity->hasContent = content.has_value() || renderedContent.has_value();
  entity->messageIds = messageIds;
  entity->streamId = streamId;
  entity->newStreamId = newStreamId;
  entity->origSubject = origSubject;
  entity->subject = subject;
  entity->propagateMode = propagateMode;
  // Describes the content, so it is passed on only when the event brought some.
  if (entity->hasContent) entity->isMeMessage = isMeMessage;
  // The edit time needs both new content and a change that is more than a new rendering. A pure
  // move, or a rendering update with a timestamp, therefore leaves the entity without one.
  if (!renderingOnly && entity->hasContent) entity->editTimestamp = editTimestamp;
  return entity;
}

// Chooses the subclass by "op" and checks most values by hand rather than through the typed
// getters, so that the exception text can show the offending value. An op missing from the table
// throws, whereas peerAdd and peerRemove are known and give the unsupported kind.
std::unique_ptr<SubscriptionEventDto> SubscriptionEventDto::fromJson(const JsonReader& json) {
  const QJsonObject& object = json.json();
  const QString kOp = QStringLiteral("op");
  const QJsonValue opValue = object.value(kOp);
  const auto op = opValue.isString() ? subscriptionOpTable().tryFromWire(opValue.toString()) : std::nullopt;
  if (!op) fail(json, kOp, QStringLiteral("Unsupported subscription op: "), opValue);

  // The id and the type, read after the kind's own keys.
  const auto idAndType = [&]() {
    const QJsonValue idValue = object.value(kId);
    const auto id = wholeNumber(idValue);
    if (!id) fail(json, kId, QStringLiteral("Subscription event has invalid id: "), idValue);
    const QJsonValue typeValue = object.value(kType);
    // A type that is not a string falls back to unsupported, while an id that is not a whole
    // number throws.
    const EventType type = typeValue.isString() ? eventTypeFromJson(typeValue.toString()) : EventType::unsupported;
    return std::pair{*id, type};
  };

  switch (*op) {
    case SubscriptionOp::add: {
      const QString key = QStringLiteral("subscriptions");
      const QJsonValue list = object.value(key);
      if (!list.isArray()) fail(json, key, QStringLiteral("Subscription add event has invalid subscriptions: "), list);
      // Carries the path of the list along, so that an error inside an item can name the key and
      // the index.
      const JsonArrayReader items(list.toArray(), json.keyPath(key));
      QList<SubscriptionDto> subscriptions;
      subscriptions.reserve(items.size());
      for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.json().at(i);
        // One bad item rejects the whole event; no shortened list is ever returned.
        if (!item.isObject()) {
          throw FormatException(items.indexPath(i),
                                QStringLiteral("Subscription add event has invalid subscription item: ") + plainText(item));
        }
        subscriptions.append(SubscriptionDto::fromJson(items.object(i)));
      }
      // The id is checked after the items here, so an event with both a bad item and a bad id
      // reports the item. The remove case checks the id first and would report that instead.
      const auto [id, type] = idAndType();
      auto dto = std::make_unique<SubscriptionAddEventDto>(id, type);
      dto->subscriptions = std::move(subscriptions);
      return dto;
    }
    case SubscriptionOp::update: {
      const QString streamKey = QStringLiteral("stream_id");
      const QJsonValue streamValue = object.value(streamKey);
      const auto streamId = wholeNumber(streamValue);
      if (!streamId) fail(json, streamKey, QStringLiteral("Subscription update event has invalid stream_id: "), streamValue);
      const QString propertyKey = QStringLiteral("property");
      const QJsonValue propertyValue = object.value(propertyKey);
      const auto property = propertyValue.isString()
                                ? subscriptionPropertyTable().tryFromWire(propertyValue.toString())
                                : std::nullopt;
      if (!property) fail(json, propertyKey, QStringLiteral("Unsupported subscription property: "), propertyValue);
      const QString valueKey = QStringLiteral("value");
      const QJsonValue rawValue = object.value(valueKey);
      // The value is parsed without regard to the property, so a successful parse does not mean
      // that its kind fits. Code that applies the update has to check this itself.
      auto value = SubscriptionValue::fromJson(rawValue);
      if (!value) fail(json, valueKey, QStringLiteral("Subscription update event has invalid value: "), rawValue);
      const auto [id, type] = idAndType();
      return std::make_unique<SubscriptionUpdateEventDto>(id, type, *streamId, *property, std::move(*value));
    }
    case SubscriptionOp::remove: {
      const auto [id, type] = idAndType();
      const QString key = QStringLiteral("subscriptions");
      const QJsonValue list = object.value(key);
      if (!list.isArray()) fail(json, key, QStringLiteral("Subscription remove event has invalid subscriptions: "), list);
      const JsonArrayReader items(list.toArray(), json.keyPath(key));
      auto dto = std::make_unique<SubscriptionRemoveEventDto>(id, type);
      for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.json().at(i);
        // Only "stream_id" is taken from each item, so a removal may leave out the rest of the
        // subscription. An item that is not an object and one without a whole-number id fail the
        // same way.
        const auto streamId = item.isObject() ? wholeNumber(item.toObject().value(QStringLiteral("stream_id")))
                                              : std::nullopt;
        if (!streamId) {
          throw FormatException(items.indexPath(i),
                                QStringLiteral("Subscription remove event has invalid subscription item: ") + plainText(item));
        }
        dto->streamIds.append(*streamId);
      }
      return dto;
    }
    // Leaving the switch instead of throwing lets these events through with their id and type, so
    // they do not count as malformed.
    case SubscriptionOp::peerAdd:
    case SubscriptionOp::peerRemove:
      break;
  }
  const auto [id, type] = idAndType();
  return std::make_unique<SubscriptionUnsupportedEventDto>(id, type);
}

std::shared_ptr<EventEntity> SubscriptionAddEventDto::toEntity() const {
  QList<SubscriptionEntity> entities;
  entities.reserve(subscriptions.size());
  for (const auto& subscription : subscriptions) entities.append(subscription.toEntity());
  return std::make_shared<SubscriptionAddEventEntity>(id, type, std::move(entities));
}

std::shared_ptr<EventEntity> SubscriptionUpdateEventDto::toEntity() const {
  return std::make_shared<SubscriptionUpdateEventEntity>(id, type, streamId, property, value);
}

std::shared_ptr<EventEntity> SubscriptionRemoveEventDto::toEntity() const {
  return std::make_shared<SubscriptionRemoveEventEntity>(id, type, streamIds);
}

std::shared_ptr<EventEntity> SubscriptionUnsupportedEventDto::toEntity() const {
  return std::make_shared<SubscriptionUnsupportedEventEntity>(id, type);
}

UserTopicEventDto UserTopicEventDto::fromJson(const JsonReader& json) {
  UserTopicEventDto dto(wholeNumber(json, kId), readType(json));
  dto.streamId = wholeNumber(json, QStringLiteral("stream_id"));
  dto.topicName = json.str(QStringLiteral("topic_name"));
  const QString key = QStringLiteral("visibility_policy");
  // The policy is sent as a number. The key path goes with it so that a failed conversion can say
  // where the number stood.
  dto.visibilityPolicy = topicVisibilityPolicyFromNumber(wholeNumber(json, key), json.keyPath(key));
  return dto;
}

std::shared_ptr<EventEntity> UserTopicEventDto::toEntity() const {
  return std::make_shared<UserTopicEventEntity>(id, type, streamId, topicName, visibilityPolicy);
}

UnsupportedEventDto UnsupportedEventDto::fromJson(const JsonReader& json) {
  // Reads nothing but the id, so an unfamiliar layout elsewhere in the event cannot make it fail.
  return UnsupportedEventDto(json.integer(kId));
}

std::shared_ptr<EventEntity> UnsupportedEventDto::toEntity() const {
  return std::make_shared<UnsupportedEventEntity>(id);
}

std::unique_ptr<EventDto> parseEventDto(const JsonReader& json) {
  // There is no default case, so a compiler that warns about unhandled enum values will point here
  // when EventType grows.
  switch (eventTypeFromJson(json.str(kType))) {
    case EventType::typing:
      return std::make_unique<TypingEventDto>(TypingEventDto::fromJson(json));
    case EventType::message:
      return std::make_unique<MessageEventDto>(MessageEventDto::fromJson(json));
    case EventType::presence:
      return std::make_unique<PresenceEventDto>(PresenceEventDto::fromJson(json));
    case EventType::updateMessageFlags:
      return std::make_unique<UpdateMessageFlagsEventDto>(UpdateMessageFlagsEventDto::fromJson(json));
    case EventType::reaction:
      return std::make_unique<ReactionEventDto>(ReactionEventDto::fromJson(json));
    case EventType::deleteMessage:
      return std::make_unique<DeleteMessageEventDto>(DeleteMessageEventDto::fromJson(json));
    case EventType::updateMessage:
      return std::make_unique<UpdateMessageEventDto>(UpdateMessageEventDto::fromJson(json));
    case EventType::subscription:
      // This reader already returns a pointer to the subclass it chose. Wrapping it by value like
      // the others would lose everything beyond the base class.
      return SubscriptionEventDto::fromJson(json);
    case EventType::userTopic:
      return std::make_unique<UserTopicEventDto>(UserTopicEventDto::fromJson(json));
    case EventType::stream:
      return std::make_unique<StreamEventDto>(StreamEventDto::fromJson(json));
    case EventType::realmEmoji:
      return std::make_unique<RealmEmojiEventDto>(RealmEmojiEventDto::fromJson(json));
    case EventType::userStatus:
      return std::make_unique<UserStatusEventDto>(UserStatusEventDto::fromJson(json));
    case EventType::realmUser:
      return std::make_unique<RealmUserEventDto>(RealmUserEventDto::fromJson(json));
    // Takes the same way out as an unsupported event but without the log line, so regular
    // heartbeats do not fill the log.
    case EventType::heartbeat:
      break;
    case EventType::unsupported:
      qDebug().noquote() << "Event of type" << json.str(kType) << "is only acknowledged: no part of the client reads it";
      break;
  }
  // Reached only through the two cases that break; every other case has returned by now.
  return std::make_unique<UnsupportedEventDto>(UnsupportedEventDto::fromJson(json));
}
