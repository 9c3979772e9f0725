/*
 * Builds topic values and derives changed copies of them; no method here alters the topic it is
 * called on.
 */
#include "domain/channels/entities/topic_entity.h"

TopicEntity TopicEntity::newTopic(const QString& name) {
  TopicEntity topic;
  topic.maxId = -1;
  topic.topicName = name;
  return topic;
}

TopicEntity TopicEntity::fake(int index) {
  TopicEntity topic;
  topic.topicName = QStringLiteral("Topic %1").arg(index);
  // Index 0 gives 100 and index 2 gives 300; the multiplication runs in 64 bits because the sum is
  // widened first.
  topic.maxId = qint64(index + 1) * 100;
  topic.unreadMessages = OrderedIdSet{1, 2};
  return topic;
}

TopicEntity TopicEntity::copyWith(const Changes& changes) const {
  TopicEntity copy = *this;
  // An unset optional keeps the old value, while a set one overwrites even with -1 or an empty
  // string. The name cannot be changed this way, so a copy still compares equal to its source.
  if (changes.maxId) copy.maxId = *changes.maxId;
  if (changes.unreadMessages) copy.unreadMessages = *changes.unreadMessages;
  if (changes.lastMessageSenderName) copy.lastMessageSenderName = *changes.lastMessageSenderName;
  if (changes.lastMessagePreview) copy.lastMessagePreview = *changes.lastMessagePreview;
  if (changes.visibilityPolicy) copy.visibilityPolicy = *changes.visibilityPolicy;
  return copy;
}

TopicEntity TopicEntity::copyWith() const {
  return copyWith(Changes{});
}

std::optional<qint64> TopicEntity::firstUnreadMessageId() const {
  // first() needs a non-empty list, so this check has to come before it.
  if (unreadMessages.isEmpty()) return std::nullopt;
  return unreadMessages.toList().first();
}
