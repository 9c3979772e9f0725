// Topics, subscriptions and their placeholders.

#include "domain/channels/entities/subscription_entity.h"
#include "domain/channels/entities/topic_entity.h"

#include <gtest/gtest.h>

namespace {

// Equality and hash depend on the name alone, with case respected, so a topic whose ids or policy
// have changed still matches its older copy.
TEST(TopicEntityTest, TopicsAreKnownByName) {
  TopicEntity release = TopicEntity::newTopic("release");
  EXPECT_EQ(release.maxId, -1);
  EXPECT_EQ(release.firstUnreadMessageId(), std::nullopt);
  const TopicEntity later = release.copyWith({.maxId = 900, .unreadMessages = OrderedIdSet{705, 701},
                                              .visibilityPolicy = TopicVisibilityPolicy::followed});
  EXPECT_EQ(later, release);
  EXPECT_EQ(qHash(later), qHash(release));
  // The first id inserted is returned, not the lowest: 705 comes before 701.
  EXPECT_EQ(later.firstUnreadMessageId(), 705);
  EXPECT_EQ(later.topicName, "release");
  EXPECT_NE(later, TopicEntity::newTopic("Release"));

  const QList<TopicEntity> topics{TopicEntity::fake(0), later};
  // Finding an entry this way works because a bare topic with the right name equals the one
  // carrying ids.
  EXPECT_EQ(topics.indexOf(TopicEntity::newTopic("release")), 1);

  const TopicEntity fake = TopicEntity::fake(2);
  EXPECT_EQ(fake.topicName, "Topic 2");
  EXPECT_EQ(fake.maxId, 300);
  EXPECT_EQ(fake.unreadMessages, (OrderedIdSet{1, 2}));
}

TEST(SubscriptionEntityTest, ChannelsAndPlaceholders) {
  // The final true is the muted mark, which must reach the channel.
  const SubscriptionEntity subscription{12, "backend", QList<qint64>{8, 10}, "Services", "#76ce90", true};
  const ChannelEntity channel = subscription.toChannelEntity();
  EXPECT_EQ(channel.streamId, 12);
  EXPECT_EQ(channel.subscribers, (QList<qint64>{8, 10}));
  EXPECT_TRUE(channel.isMuted);
  // A subscription holds neither topics nor unread ids, so the channel starts with both empty.
  EXPECT_TRUE(channel.topics.isEmpty());
  EXPECT_TRUE(channel.unreadMessages.isEmpty());
  // The argument replaces the muted mark.
  EXPECT_FALSE(channel.copyWith(false).isMuted);

  EXPECT_EQ(SubscriptionEntity::fake().subscribers, (QList<qint64>{1, 2, 3}));
  const ChannelEntity fake = ChannelEntity::fake();
  EXPECT_EQ(fake.name, "General");
  EXPECT_EQ(fake.subscribers, QList<qint64>{});
  EXPECT_EQ(fake.topics.size(), 3);
  EXPECT_EQ(fake.unreadMessages, (OrderedIdSet{1, 2, 3}));
}

}  // namespace
