// The channel holder over fake repositories: its narrow, the mention order of
// the subscribers, live messages by channel and topic, and a failed channel.

#include "conversation_fakes.h"

#include "support/await.h"

#include <gtest/gtest.h>

using namespace conversation_testing;
using testing_support::await;

namespace {

// Runs a channel conversation against fake repositories whose answers and live events each test
// supplies. A test opens the conversation with getInitialData, pushes messages through
// Holders::deliver, then compares the cubit's state with the requests the fakes recorded. The
// narrow built for a page request and the filter for live messages both follow the open channel
// and topic, so they are checked together. In the ordering test the static helper takes senders
// newest first, while the page lists them oldest first, and both give 3, 2, 1, 4.
TEST(ChannelChatCubitTest, PutsTheLatestWritersFirst) {
  // Senders oldest to newest 3, 9, 2, 3; 9 subscribes not.
  EXPECT_EQ(ChannelChatCubit::sortChannelMembersByRecentMessages(OrderedIdSet{1, 2, 3, 4}, {3, 2, 9, 3}).toList(),
            (QList<qint64>{3, 2, 1, 4}));

  // The same senders now arrive through a loaded page, so the cubit has to turn the page's
  // oldest-first order round before sorting. Subscribers who wrote nothing, 1 and 4, keep their
  // relative order at the end, and 9 is not added.
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity&) {
    return page({channelMessage(1, "channel4", "t", 3), channelMessage(2, "channel4", "t", 9),
                 channelMessage(3, "channel4", "t", 2), channelMessage(4, "channel4", "t", 3)},
                true, true);
  };
  auto cubit = h.channel();
  await(cubit->getInitialData(std::nullopt, 4, std::nullopt, 8));
  EXPECT_EQ(cubit->state().channelMembers.toList(), (QList<qint64>{3, 2, 1, 4}));
  EXPECT_EQ(cubit->getChannelMembers().toList(), (QList<qint64>{3, 2, 1, 4}));
  EXPECT_EQ(cubit->state().myUserId, 8);
  EXPECT_FALSE(cubit->state().isMessagesPending);
}

TEST(ChannelChatCubitTest, NarrowsToTheTopicAndTakesItsLiveMessagesOnly) {
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity&) { return page({channelMessage(5, "channel4", "lunch")}, true, true); };
  auto cubit = h.channel();
  await(cubit->getInitialData(std::nullopt, 4, QString("lunch")));
  EXPECT_EQ(h.messages->pageRequests[0].narrow,
            (QList<MessageNarrowEntity>{{NarrowOperator::channel, qint64(4)},
                                        {NarrowOperator::topic, QString("lunch")}}));
  h.deliver(channelMessage(6, "channel4", "Lunch"));  // topics compare exactly
  h.deliver(channelMessage(7, "channel5", "lunch"));
  h.deliver(channelMessage(8, "channel4", "lunch"), 2);
  h.deliver(directMessage(9, {1, 2}));
  h.deliver(channelMessage(10, "channel4", "lunch"), 1, {"mentioned"});
  // Message 10 comes a second time without flags. The listed copy wins, so the size stays 2 (ids 5
  // and 10) and "mentioned" survives.
  h.deliver(channelMessage(10, "channel4", "lunch"));
  ASSERT_EQ(cubit->state().messages.size(), 2);
  EXPECT_EQ(cubit->state().messages[1].id, 10);
  EXPECT_EQ(cubit->state().messages[1].flags, QStringList{"mentioned"});
  EXPECT_EQ(cubit->topicName(), "lunch");

  // The topic passed to sendMessage decides, not the open one: with nullopt the request carries an
  // empty topic although "lunch" is still open.
  await(cubit->sendMessage("hi", 4, std::nullopt));
  ASSERT_EQ(h.messages->sent.size(), 1);
  EXPECT_EQ(h.messages->sent[0].topicName, QString(""));
  EXPECT_EQ(h.messages->sent[0].to, QList<qint64>{4});
  EXPECT_EQ(h.messages->sent[0].type, SendMessageType::stream);

  // The whole channel, after a switch from a topic: channel alone.
  cubit->getChannelTopics(4, std::nullopt);
  EXPECT_FALSE(cubit->hasTopic());
  await(cubit->getChannelMessages());
  EXPECT_EQ(h.messages->pageRequests.last().narrow,
            (QList<MessageNarrowEntity>{{NarrowOperator::channel, qint64(4)}}));
}

TEST(ChannelChatCubitTest, AChannelThatFailsToLoadEndsEmptyWithTheError) {
  Holders h;
  auto cubit = h.channel();
  // The load throws before a page is requested, so the pending mark must be cleared on the failure
  // path too, or the view would wait for good.
  EXPECT_ANY_THROW(await(cubit->getInitialData(std::nullopt, 404, QString("t"))));
  EXPECT_FALSE(cubit->state().channel);
  EXPECT_TRUE(cubit->state().channelMembers.isEmpty());
  EXPECT_TRUE(cubit->state().messages.isEmpty());
  EXPECT_FALSE(cubit->messagesError().isEmpty());
  EXPECT_FALSE(cubit->state().isMessagesPending);
  EXPECT_TRUE(h.messages->pageRequests.isEmpty());
  await(cubit->getUnreadMessages());  // no channel: nothing asked
  EXPECT_TRUE(h.messages->pageRequests.isEmpty());
}

}  // namespace
