/*
 * Pairs a topic, named by stream id and topic name, with its visibility policy; unlike
 * TopicEntity, equality compares all three fields.
 */
#pragma once

#include "domain/channels/entities/topic_visibility_policy.h"

#include <QString>

// The user's setting for one topic.
struct UserTopicEntity {
  qint64 streamId = 0;
  QString topicName;
  TopicVisibilityPolicy visibilityPolicy = TopicVisibilityPolicy::none;

  friend bool operator==(const UserTopicEntity&, const UserTopicEntity&) = default;
};
