/*
 * Reads topics and per-topic visibility settings from server JSON. A topics answer maps each array
 * element to a record, and toEntity turns these records into domain topics.
 */
#include "data/channels/dto/topic_dto.h"

#include "core/utils/whole_number.h"

TopicDto TopicDto::fromJson(const JsonReader& json) {
  return TopicDto{wholeNumber(json, QStringLiteral("max_id")), json.str(QStringLiteral("name"))};
}

TopicEntity TopicDto::toEntity() const {
  // Everything except the id and the name keeps the entity's own defaults.
  TopicEntity topic;
  topic.maxId = maxId;
  topic.topicName = name;
  return topic;
}

TopicsResponseDto TopicsResponseDto::fromJson(const JsonReader& json) {
  TopicsResponseDto dto;
  dto.msg = json.str(QStringLiteral("msg"));
  dto.result = json.str(QStringLiteral("result"));
  dto.topics = json.array(QStringLiteral("topics")).map(&TopicDto::fromJson);
  return dto;
}

QList<TopicEntity> TopicsResponseDto::toEntity() const {
  QList<TopicEntity> out;
  out.reserve(topics.size());
  for (const auto& topic : topics) out.append(topic.toEntity());
  return out;
}

UserTopicDto UserTopicDto::fromJson(const JsonReader& json) {
  UserTopicDto dto;
  dto.streamId = wholeNumber(json, QStringLiteral("stream_id"));
  dto.topicName = json.str(QStringLiteral("topic_name"));
  const QString key = QStringLiteral("visibility_policy");
  // The key path is passed along for the error on a number outside 0 to 3.
  dto.visibilityPolicy = topicVisibilityPolicyFromNumber(wholeNumber(json, key), json.keyPath(key));
  return dto;
}
