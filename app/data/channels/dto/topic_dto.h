#pragma once

#include "core/json/json_reader.h"
#include "domain/channels/entities/topic_entity.h"
#include "domain/channels/entities/topic_visibility_policy.h"
#include "domain/channels/entities/user_topic_entity.h"

#include <QList>
#include <QString>

// A topic of GET "/users/me/{id}/topics".
struct TopicDto {
  qint64 maxId = 0;
  QString name;

  static TopicDto fromJson(const JsonReader& json);
  // No unread ids, empty sender and preview, policy none.
  TopicEntity toEntity() const;
};

struct TopicsResponseDto {
  QString msg;
  QString result;
  QList<TopicDto> topics;

  static TopicsResponseDto fromJson(const JsonReader& json);
  // In answer order.
  QList<TopicEntity> toEntity() const;
};

// The user's setting for a topic; also the reader of user-topic events.
struct UserTopicDto {
  qint64 streamId = 0;
  QString topicName;
  TopicVisibilityPolicy visibilityPolicy = TopicVisibilityPolicy::none;

  // "visibility_policy" outside 0 to 3 throws FormatException.
  static UserTopicDto fromJson(const JsonReader& json);
  UserTopicEntity toEntity() const { return UserTopicEntity{streamId, topicName, visibilityPolicy}; }
};

struct UpdateTopicMutingRequestDto {
  qint64 streamId = 0;
  QString topicName;
  TopicVisibilityPolicy visibilityPolicy = TopicVisibilityPolicy::none;
};
