#include "data/real_time_events/dto/register_queue_dto.h"

#include "core/network/json_body.h"
#include "core/utils/whole_number.h"

#include <QJsonArray>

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

QString RegisterQueueRequestBodyDto::eventTypesText() const {
  return QString::fromUtf8(encodeJsonBody(words(eventTypes)));
}

RegisterQueueResponseDto RegisterQueueResponseDto::fromJson(const JsonReader& json) {
  RegisterQueueResponseDto dto;
  dto.queueId = json.str(QStringLiteral("queue_id"));
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  dto.lastEventId = wholeNumber(json, QStringLiteral("last_event_id"));
  dto.realmJitsiServerUrl = json.optStr(QStringLiteral("realm_jitsi_server_url"));
  dto.maxStreamNameLength = optWholeNumber(json, QStringLiteral("max_stream_name_length"));
  dto.maxStreamDescriptionLength = optWholeNumber(json, QStringLiteral("max_stream_description_length"));
  if (const auto topics = json.optArray(QStringLiteral("user_topics"))) {
    dto.userTopics = topics->map(&UserTopicDto::fromJson);
  }
  dto.serverEmojiDataUrl = json.optStr(QStringLiteral("server_emoji_data_url"));
  return dto;
}

RegisterQueueEntity RegisterQueueResponseDto::toEntity() const {
  RegisterQueueEntity entity;
  entity.queueId = queueId;
  entity.lastEventId = lastEventId;
  entity.realmJitsiServerUrl = realmJitsiServerUrl;
  entity.maxStreamNameLength = maxStreamNameLength;
  entity.maxStreamDescriptionLength = maxStreamDescriptionLength;
  if (userTopics) {
    QList<UserTopicEntity> topics;
    topics.reserve(userTopics->size());
    for (const auto& topic : *userTopics) topics.append(topic.toEntity());
    entity.userTopics = std::move(topics);
  }
  entity.serverEmojiDataUrl = serverEmojiDataUrl;
  return entity;
}
