/*
 * Writes the wanted event types as wire words and reads the answer that opens an event queue. The
 * answer carries the queue's id and last event id together with a snapshot of starting state. Four
 * keys are required; the others are optional, and their fields stay nullopt when absent, so that
 * "not sent" can be told from an empty list. toEntity carries that difference over to the domain
 * layer.
 */
#include "data/real_time_events/dto/register_queue_dto.h"

#include "core/network/json_body.h"
#include "core/utils/whole_number.h"
#include "data/real_time_events/dto/live_change_dtos.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QJsonArray words(const QList<EventTypes>& types) {
  QJsonArray out;
  for (EventTypes type : types) out.append(eventTypesTable().toWire(type));
  return out;
}

}  // namespace

QJsonObject RegisterQueueRequestBodyDto::toJson() const {
  return QJsonObject{{QStringLiteral("event_types"), words(eventTypes)}};
}

// The same words as toJson, but as a bare array in text form, without the enclosing object.
QString RegisterQueueRequestBodyDto::eventTypesText() const {
  return QString::fromUtf8(encodeJsonBody(words(eventTypes)));
}

RegisterQueueResponseDto RegisterQueueResponseDto::fromJson(const JsonReader& json) {
  RegisterQueueResponseDto dto;
  dto.queueId = json.str(QStringLiteral("queue_id"));
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  dto.lastEventId = wholeNumber(json, QStringLiteral("last_event_id"));
  // The organization's own server, else the server's default ("jitsi_server_url" on older servers).
  for (const QString& key : {QStringLiteral("realm_jitsi_server_url"), QStringLiteral("server_jitsi_server_url"),
                            QStringLiteral("jitsi_server_url")}) {
    // The first key holding a string wins, and a null one lets the search go on: a null realm key
    // followed by a server key with a URL gives the server's. If the keys present are all null,
    // meetingUrlGiven is true with no URL, which differs from no key being sent.
    if (!json.has(key)) continue;
    dto.meetingUrlGiven = true;
    dto.realmJitsiServerUrl = json.optStr(key);
    if (dto.realmJitsiServerUrl) break;
  }
  dto.maxStreamNameLength = optWholeNumber(json, QStringLiteral("max_stream_name_length"));
  dto.maxStreamDescriptionLength = optWholeNumber(json, QStringLiteral("max_stream_description_length"));
  if (const auto topics = json.optArray(QStringLiteral("user_topics"))) {
    dto.userTopics = topics->map(&UserTopicDto::fromJson);
  }
  if (const auto subscriptions = json.optArray(QStringLiteral("subscriptions"))) {
    QList<qint64> muted;
    for (qsizetype i = 0; i < subscriptions->size(); ++i) {
      const JsonReader subscription = subscriptions->object(i);
      // Servers before "is_muted" say the opposite with "in_home_view".
      const auto isMuted = subscription.optBoolean(QStringLiteral("is_muted"));
      const auto inHomeView = subscription.optBoolean(QStringLiteral("in_home_view"));
      // "is_muted" decides whenever it is present, even against "in_home_view". Without it,
      // "in_home_view" false means muted, and neither key means not muted. The id is read for
      // muted channels alone.
      if (isMuted ? *isMuted : inHomeView && !*inHomeView) {
        muted.append(wholeNumber(subscription, QStringLiteral("stream_id")));
      }
    }
    // Set even when empty: subscriptions were sent and none is muted.
    dto.mutedChannelIds = std::move(muted);
  }
  dto.serverEmojiDataUrl = json.optStr(QStringLiteral("server_emoji_data_url"));
  if (const auto emoji = json.optObject(QStringLiteral("realm_emoji"))) dto.realmEmoji = readRealmEmoji(*emoji);
  dto.zulipFeatureLevel = optWholeNumber(json, QStringLiteral("zulip_feature_level"));
  dto.longpollTimeoutSeconds = optWholeNumber(json, QStringLiteral("event_queue_longpoll_timeout_seconds"));
  dto.maxMessageId = optWholeNumber(json, QStringLiteral("max_message_id"));
  if (const auto unread = json.optObject(QStringLiteral("unread_msgs"))) {
    // Every unread id once: channel topics, direct and group chats (mentions repeat them).
    QList<qint64> ids;
    for (const QString& key : {QStringLiteral("streams"), QStringLiteral("pms"), QStringLiteral("huddles")}) {
      const auto groups = unread->optArray(key);
      if (!groups) continue;
      // A missing group list is skipped above, but a group without its id array throws.
      for (qsizetype i = 0; i < groups->size(); ++i) ids.append(groups->object(i).array(QStringLiteral("unread_message_ids")).integers());
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first: 7, 3, 7 becomes
    // 3, 7, 7 and then 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    dto.unreadMessageIds = std::move(ids);
  }
  return dto;
}

// msg and result stay behind in the DTO; the other fields are passed on.
RegisterQueueEntity RegisterQueueResponseDto::toEntity() const {
  RegisterQueueEntity entity;
  entity.queueId = queueId;
  entity.lastEventId = lastEventId;
  entity.realmJitsiServerUrl = realmJitsiServerUrl;
  entity.maxStreamNameLength = maxStreamNameLength;
  entity.maxStreamDescriptionLength = maxStreamDescriptionLength;
  // Converted topic by topic, and left at nullopt when the answer had no "user_topics".
  if (userTopics) {
    QList<UserTopicEntity> topics;
    topics.reserve(userTopics->size());
    for (const auto& topic : *userTopics) topics.append(topic.toEntity());
    entity.userTopics = std::move(topics);
  }
  entity.mutedChannelIds = mutedChannelIds;
  entity.serverEmojiDataUrl = serverEmojiDataUrl;
  entity.meetingUrlGiven = meetingUrlGiven;
  entity.zulipFeatureLevel = zulipFeatureLevel;
  entity.longpollTimeoutSeconds = longpollTimeoutSeconds;
  entity.maxMessageId = maxMessageId;
  entity.unreadMessageIds = unreadMessageIds;
  entity.realmEmoji = realmEmoji;
  return entity;
}
