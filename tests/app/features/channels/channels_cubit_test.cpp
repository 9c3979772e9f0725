// The channel list holder over the second event hub.

#include "data/messages/dto/message_dto.h"
#include "features/channels/channels_cubit.h"
#include "services/real_time/real_time_service.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds the message through the JSON reader and DTO instead of filling an entity by hand. The
// timestamp grows with the id, so ids also give the order in time.
MessageEntity channelMessage(qint64 id, qint64 streamId, const QString& topic) {
  return MessageDto::fromJson(JsonReader(QJsonObject{
                                  {"id", id}, {"is_me_message", false}, {"content", "<p>x</p>"}, {"sender_id", 9},
                                  {"sender_full_name", "Desdemona"}, {"display_recipient", "general"},
                                  {"type", "stream"}, {"stream_id", streamId}, {"subject", topic},
                                  {"timestamp", 1700000000 + id}, {"reactions", QJsonArray()}, {"recipient_id", 50}}))
      .toEntity();
}

// Topics are always "a" then "b", so the checks below can address them by index.
ChannelEntity channel(qint64 streamId, bool muted) {
  ChannelEntity c = SubscriptionEntity::fake(streamId, QStringLiteral("c%1").arg(streamId)).toChannelEntity();
  c.isMuted = muted;
  c.topics = {TopicEntity::newTopic("a"), TopicEntity::newTopic("b")};
  return c;
}

TEST(ChannelsCubitTest, FollowsUnreadMessagesAndMuting) {
  auto hub = std::make_shared<RealTimeService>();
  ChannelsCubit cubit(hub);
  cubit.setChannels({channel(1, true), channel(2, false)});
  // Stream 1 gets message 10 in topic a and 11 in topic b, and stream 2 gets 12 in topic a. The
  // checks read the state straight after each Q_EMIT, so the cubit has to handle events
  // synchronously.
  for (const auto& [id, stream, topic] : QList<std::tuple<qint64, qint64, QString>>{{10, 1, "a"}, {11, 1, "b"}, {12, 2, "a"}}) {
    Q_EMIT hub->messageEventsStream(
        std::make_shared<MessageEventEntity>(id, EventType::message, channelMessage(id, stream, topic), QStringList()));
  }
  EXPECT_EQ(cubit.state().unreadMessages.size(), 3);
  EXPECT_EQ(cubit.state().channels[0].unreadMessages, (OrderedIdSet{10, 11}));
  EXPECT_EQ(cubit.state().channels[0].topics[1].unreadMessages, OrderedIdSet{11});

  // A read flag leaves the list, every channel and every topic in one emission.
  QSignalSpy emitted(&cubit, &CubitBase::stateChanged);
  // Marks 10 and 12 as read, one message in each channel. Only 11 stays unread, in topic b of
  // stream 1.
  Q_EMIT hub->messageFlagsEventsStream(std::make_shared<UpdateMessageFlagsEventEntity>(
      1, EventType::updateMessageFlags, UpdateMessageFlagsOp::add, MessageFlag::read, QList<qint64>{10, 12}, false));
  EXPECT_EQ(emitted.size(), 1);
  EXPECT_EQ(cubit.state().unreadMessages.size(), 1);
  EXPECT_EQ(cubit.state().channels[0].unreadMessages, OrderedIdSet{11});
  EXPECT_TRUE(cubit.state().channels[0].topics[0].unreadMessages.isEmpty());
  EXPECT_TRUE(cubit.state().channels[1].unreadMessages.isEmpty());

  // A mute change rebuilds every channel from its subscription; unmuted first.
  EXPECT_EQ(cubit.state().channels[0].streamId, 1);  // muted, still first
  // Stream 2 was not muted to begin with. The event alone triggers the rebuild and the sorting,
  // even though the value stays the same.
  Q_EMIT hub->subscriptionEventsStream(std::make_shared<SubscriptionUpdateEventEntity>(
      2, EventType::subscription, 2, SubscriptionProperty::isMuted, SubscriptionValue(BoolSubscriptionValue{false})));
  ASSERT_EQ(cubit.state().channels.size(), 2);
  EXPECT_EQ(cubit.state().channels[0].streamId, 2);
  EXPECT_TRUE(cubit.state().channels[1].isMuted);
  // Rebuilt channels start without topics or unread ids, so even message 11 is gone from stream
  // 1's own set.
  for (const auto& c : cubit.state().channels) {
    EXPECT_TRUE(c.topics.isEmpty());
    EXPECT_TRUE(c.unreadMessages.isEmpty());
  }
  cubit.close();
}

}  // namespace
