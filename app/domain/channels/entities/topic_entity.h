#pragma once

#include "core/utils/ordered_id_set.h"
#include "domain/channels/entities/topic_visibility_policy.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// One topic of a channel. Topics are equal when their names are.
struct TopicEntity {
  qint64 maxId = -1;  // newest message id; -1 while the topic has none
  QString topicName;
  QString lastMessageSenderName;
  QString lastMessagePreview;
  TopicVisibilityPolicy visibilityPolicy = TopicVisibilityPolicy::none;
  OrderedIdSet unreadMessages;

  // A topic without messages, e.g. the one a conversation was opened with.
  static TopicEntity newTopic(const QString& name);
  // The placeholder of loading skeletons: "Topic <index>", maxId (index + 1) * 100, unread 1 and 2.
  static TopicEntity fake(int index = 0);

  struct Changes {
    std::optional<qint64> maxId{};
    std::optional<OrderedIdSet> unreadMessages{};
    std::optional<QString> lastMessageSenderName{};
    std::optional<QString> lastMessagePreview{};
    std::optional<TopicVisibilityPolicy> visibilityPolicy{};
  };
  TopicEntity copyWith(const Changes& changes) const;
  TopicEntity copyWith() const;

  // The oldest unread id in insertion order; none when nothing is unread.
  std::optional<qint64> firstUnreadMessageId() const;

  friend bool operator==(const TopicEntity& a, const TopicEntity& b) { return a.topicName == b.topicName; }
};

inline size_t qHash(const TopicEntity& topic, size_t seed = 0) noexcept {
  return qHash(topic.topicName, seed);
}
