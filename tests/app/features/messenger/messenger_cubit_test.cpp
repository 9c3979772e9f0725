// The chat list holder's share of the live events: only its organization's messages count.

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"

#include "core/config/app_constants.h"
#include "data/messages/dto/message_dto.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/messenger_cubit.h"

#include <gtest/gtest.h>

using namespace real_time_testing;

namespace {

// A message in stream 1 whose recipient id decides the chat, so several chats can belong to one
// channel. The timestamp grows with the id, which makes a higher id the newer message. No flags
// are given.
MessageEntity message(qint64 id, qint64 recipientId, const QString& topic) {
  return MessageDto::fromJson(JsonReader(QJsonObject{
                                  {"id", id}, {"is_me_message", false}, {"content", "<p>x</p>"}, {"sender_id", 9},
                                  {"sender_full_name", "Desdemona"}, {"display_recipient", "general"}, {"type", "stream"},
                                  {"stream_id", 1}, {"subject", topic}, {"timestamp", 1700000000 + id}, {"reactions", QJsonArray()},
                                  {"recipient_id", recipientId}}))
      .toEntity();
}

// Follows one cubit from live events through opening and selecting chats to its closing. No
// profile is passed, so folding has to work without a known user.
TEST(MessengerCubitTest, FoldsItsOrganizationsMessagesIntoTheChatList) {
  const auto saved = AppConstants::selectedOrganizationId;
  AppConstants::selectedOrganizationId = 3;
  Harness harness;
  auto service = harness.service();
  MessengerCubit cubit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, service, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Restored at once, which shows that the cubit keeps the organization it was built with. It also
  // spares the other tests if an ASSERT below leaves early.
  AppConstants::selectedOrganizationId = saved;
  EXPECT_EQ(cubit.organizationId(), 3);

  const auto deliver = [&](qint64 organizationId, const MessageEntity& m) {
    auto event = std::make_shared<MessageEventEntity>(m.id, EventType::message, m, QStringList());
    event->organizationId = organizationId;
    Q_EMIT service->messageEventsStream(event);
  };
  deliver(3, message(1, 20, "a"));
  deliver(4, message(2, 21, "b"));  // another organization's
  deliver(3, message(3, 22, "c"));
  deliver(3, message(4, 20, "d"));
  // Messages 1 and 4 share chat 20 and message 3 makes chat 22, while message 2 is dropped. The
  // ASSERT guards the indexing that follows.
  ASSERT_EQ(cubit.state().chats.size(), 2);
  EXPECT_EQ(cubit.state().chats[0].chatId, 20);
  EXPECT_EQ(cubit.state().chats[0].lastMessageId, 4);
  EXPECT_EQ(cubit.state().chats[1].chatId, 22);

  // Chat 23 is not listed yet, so opening it both adds it and selects it.
  cubit.openChatFromMessage(message(5, 23, "new topic"));
  EXPECT_EQ(cubit.state().chats.size(), 3);
  EXPECT_EQ(cubit.state().selectedChat->chatId, 23);
  EXPECT_EQ(cubit.state().selectedTopic, "new topic");

  // Found by id, since the chat just added may have changed the positions.
  const auto chat20 = std::find_if(cubit.state().chats.cbegin(), cubit.state().chats.cend(),
                                   [](const ChatEntity& c) { return c.chatId == 20; });
  // Passing no topic clears the "new topic" left from the step before; 42 is the message to focus.
  cubit.selectChat(*chat20, std::nullopt, 42);
  EXPECT_EQ(cubit.state().selectedChat->chatId, 20);
  EXPECT_FALSE(cubit.state().selectedTopic);
  EXPECT_EQ(cubit.state().focusedMessageId, 42);

  // A tapped channel (its topics about to show) keeps its own open topic and drops another chat's.
  const ChatEntity channel = cubit.state().chats[0];  // the first chat of channel 1, which loadTopics takes
  // Both chats are copies, so they stay valid while the calls below change the state.
  const ChatEntity other = cubit.state().chats[1];
  cubit.selectChat(channel, QStringLiteral("d"));
  testing_support::await(cubit.loadTopics(1));
  EXPECT_EQ(cubit.state().selectedChat->chatId, channel.chatId);
  EXPECT_EQ(cubit.state().selectedTopic, "d");
  // The topic has the same name as before but is open in another chat. Loading the topics selects
  // the channel's chat again and must drop it: an equal name is not enough to keep a topic.
  cubit.selectChat(other, QStringLiteral("d"));
  testing_support::await(cubit.loadTopics(1));
  EXPECT_EQ(cubit.state().selectedChat->chatId, channel.chatId);
  EXPECT_FALSE(cubit.state().selectedTopic);

  // The service lives on and still emits, so an unchanged count shows that a closed cubit takes no
  // more messages.
  cubit.close();
  deliver(3, message(6, 24, "late"));
  EXPECT_EQ(cubit.state().chats.size(), 3);
}

}  // namespace

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class MessengerChannelTest : public messages_testing::MessagesChainTest {};

TEST_F(MessengerChannelTest, AddsAChannelsChatFromItsNewestMessageOnce) {
  real_time_testing::Harness harness;
  // The use case runs on the fixture's repository, so requests are recorded and can be inspected
  // below.
  MessengerCubit cubit(nullptr, nullptr, nullptr, nullptr, std::make_shared<GetMessagesUseCase>(repository), nullptr,
                       harness.service(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
  testing_support::await(cubit.addChannelById(4));
  ASSERT_EQ(cubit.state().chats.size(), 1);
  EXPECT_EQ(cubit.state().chats[0].channelId, 4);
  EXPECT_EQ(cubit.state().chats[0].displayTitle, "random");
  // One message is enough to build the chat: the newest anchor with one before and none after. The
  // query values are strings, while the channel id inside the narrow's JSON stays a number.
  const QJsonObject asked = requestsTo("/api/v1/messages").last()["query"].toObject();
  EXPECT_EQ(asked["anchor"].toString(), "newest");
  EXPECT_EQ(asked["num_before"].toString(), "1");
  EXPECT_EQ(asked["num_after"].toString(), "0");
  EXPECT_EQ(asked["narrow"].toString(), R"([{"operator":"channel","operand":4}])");

  const auto sent = requestsTo("/api/v1/messages").size();
  testing_support::await(cubit.addChannelById(4));  // listed already: nothing asked
  testing_support::await(cubit.addChannelById(999));  // refused by the server: swallowed
  // Exactly one more request, the one for 999. Had the listed channel been asked for again, there
  // would be two.
  EXPECT_EQ(requestsTo("/api/v1/messages").size(), sent + 1);
  EXPECT_EQ(cubit.state().chats.size(), 1);
  cubit.close();
}

}  // namespace
