/*
 * Makes placeholder subscriptions and channels, and widens a subscription to a channel. The
 * conversion and copyWith both return new values and leave the original unchanged.
 */
#include "domain/channels/entities/subscription_entity.h"

SubscriptionEntity SubscriptionEntity::fake(qint64 streamId, const QString& name,
                                            std::optional<QList<qint64>> subscribers, const QString& description,
                                            const QString& color, bool isMuted) {
  // Only none is replaced by the ids 1, 2 and 3; a given list is kept, even an empty one.
  return SubscriptionEntity{streamId, name, subscribers ? std::move(subscribers) : QList<qint64>{1, 2, 3},
                            description, color, isMuted};
}

ChannelEntity SubscriptionEntity::toChannelEntity() const {
  ChannelEntity channel;
  // Assigning through the base reference copies every subscription field, later additions
  // included, and leaves topics and unread ids empty.
  static_cast<SubscriptionEntity&>(channel) = *this;
  return channel;
}

ChannelEntity ChannelEntity::fake(const FakeOptions& options) {
  ChannelEntity channel;
  channel.streamId = options.streamId;
  channel.name = options.name;
  // An empty list, not none, which would mean that the subscribers were not sent.
  channel.subscribers = QList<qint64>();
  channel.description = options.description;
  channel.color = options.color;
  channel.isMuted = options.isMuted;
  // The three fake topics stand in only for none, so a caller can ask for a channel without topics
  // by passing an empty list. The unread ids work the same way.
  channel.topics = options.topics.value_or(QList<TopicEntity>{TopicEntity::fake(0), TopicEntity::fake(1), TopicEntity::fake(2)});
  channel.unreadMessages = options.unreadMessages.value_or(OrderedIdSet{1, 2, 3});
  return channel;
}

ChannelEntity ChannelEntity::copyWith(bool newIsMuted) const {
  ChannelEntity copy = *this;
  copy.isMuted = newIsMuted;
  return copy;
}
