// The chat list's loads and read-all against the development server.

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"
#include "../notifications/notification_fakes.h"

#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/messenger/messenger_cubit.h"

#include <gtest/gtest.h>

namespace {

using testing_support::await;

// Answers every mark-read call with the same last processed id.
class StuckMarkReadRepository : public MessagesRepositoryImpl {
 public:
  using MessagesRepositoryImpl::MessagesRepositoryImpl;
  // The last processed id stays at 5 and the newest message is never reported as reached, so a
  // caller that loops until foundNewest would go on forever unless it notices that the id has
  // stopped moving.
  QCoro::Task<UpdateMessagesFlagsNarrowResponseEntity> updateMessagesFlagsNarrow(
      UpdateMessagesFlagsNarrowRequestEntity) override {
    ++calls;
    UpdateMessagesFlagsNarrowResponseEntity answer;
    answer.lastProcessedId = 5;
    answer.foundNewest = false;
    co_return answer;
  }
  // Counts the requests over the whole test, so that the test can tell a loop that gives up from
  // one that goes on.
  int calls = 0;
};

// Answers the newest page with the whole history, fetched page by page, so one
// fold takes in everything.
class WholeHistoryRepository : public MessagesRepositoryImpl {
 public:
  using MessagesRepositoryImpl::MessagesRepositoryImpl;
  // Only a plain request for the newest page, with no narrow, is widened to the whole history. A
  // request with another anchor, with none, or with a narrow goes to the real repository
  // unchanged. The widened request walks backwards through the server's pages and joins them into
  // one answer.
  QCoro::Task<MessagesResponseEntity> getMessages(MessagesRequestEntity request) override {
    if (!request.anchor || request.anchor->type() != MessageAnchor::AnchorType::newest || request.narrow) {
      auto page = MessagesRepositoryImpl::getMessages(std::move(request));
      co_return co_await std::move(page);
    }
    MessagesResponseEntity whole;
    // Replaces the page size the caller asked for. The loop sends the same request again with a
    // new anchor, so this size holds for each page of the walk.
    request.numBefore = 5000;
    while (true) {
      auto pageTask = MessagesRepositoryImpl::getMessages(request);
      MessagesResponseEntity page = co_await std::move(pageTask);
      whole.organizationId = page.organizationId;
      // The page just fetched is older than what was gathered before, so the gathered messages go
      // behind it. The joined list thus stays in the order of a single page, oldest first, and its
      // first entry is the next anchor.
      page.messages.append(whole.messages);
      whole.messages = std::move(page.messages);
      // The check for an empty list must come before constFirst() below, which needs at least one
      // message. It ends the walk on a server without messages.
      if (page.foundOldest || whole.messages.isEmpty()) break;
      request.anchor = MessageAnchor::customId(whole.messages.constFirst().id);
      // The anchor message is already in the list. Were it included again, each page border would
      // add one message twice.
      request.includeAnchor = false;
    }
    // Tells the caller that nothing older is left, so that it has no reason to walk back any
    // further from this answer.
    whole.foundOldest = true;
    co_return whole;
  }
};

// Runs a MessengerCubit over real repositories and the development server, so the tests can check
// both the cubit's state and the requests that reached the server. Live events are emitted on the
// harness's service, which is also the one the cubit is given.
class MessengerLoadingTest : public messages_testing::MessagesChainTest {
 protected:
  // The selected organization is a global that outlives the test, so its value is kept here for
  // TearDown to put back. The base class is set up first.
  void SetUp() override {
    MessagesChainTest::SetUp();
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
    service = harness.service();
  }
  // The cubit is closed while the organization and the server it works with are still in place;
  // the base class goes last. A test may leave the cubit unset, hence the check.
  void TearDown() override {
    if (cubit) cubit->close();
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  void makeCubit(std::shared_ptr<MessagesRepository> messages = nullptr) { cubit = newCubit(std::move(messages)); }

  // Builds a cubit with just the parts these tests use: loading messages, topics and subscribed
  // channels, and marking a narrow as read. The same message repository serves both the loading
  // and the marking, so a substitute passed here sees both kinds of request. Without one, the
  // fixture's real repository is used.
  std::shared_ptr<MessengerCubit> newCubit(std::shared_ptr<MessagesRepository> messages = nullptr,
                                           std::shared_ptr<ProfileCubit> profile = nullptr) {
    if (!messages) messages = repository;
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    return std::make_shared<MessengerCubit>(
        nullptr, nullptr, nullptr, nullptr, std::make_shared<GetMessagesUseCase>(messages),
        std::make_shared<GetTopicsUseCase>(users), service, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        std::move(profile), std::make_shared<GetSubscribedChannelsUseCase>(users), nullptr,
        std::make_shared<UpdateMessagesFlagsNarrowUseCase>(messages));
  }

  // Fills the server with generated data and returns its answer, which holds ids such as
  // last_message_id. A refusal throws, so the test ends here rather than failing later on counts
  // that make no sense.
  QJsonObject generate(const QJsonObject& options) {
    const auto answer = server().call("POST", QStringLiteral("/devserver/generate"), options);
    if (answer.status != 200) throw std::runtime_error(answer.body.toStdString());
    return answer.json();
  }

  // Kept as an optional, so that "no organization selected" is restored as such too.
  std::optional<qint64> saved;
  real_time_testing::Harness harness;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<MessengerCubit> cubit;
};

TEST_F(MessengerLoadingTest, LoadsTheFirstPageThenFiveOlderPagesAndStops) {
  generate({{"seed", 7}, {"channels", 50}, {"topics", 2}, {"direct_chats", 20}, {"group_chats", 5},
            {"messages", 27000}});
  makeCubit();
  // Drops what was logged before, so that the request counts below hold the cubit's own loads
  // alone.
  server().clearRequests();
  await(cubit->getInitialMessages());
  EXPECT_EQ(cubit->state().messages.size(), 1000);
  EXPECT_FALSE(cubit->state().subscribedChannels.isEmpty());
  EXPECT_FALSE(cubit->state().foundOldestMessage);

  await(cubit->lazyLoadAllMessages(), std::chrono::seconds(60));
  const auto pages = requestsTo("/api/v1/messages");
  // One request for the newest page and five for older ones. The walk ends there although the
  // server holds more than it fetched.
  ASSERT_EQ(pages.size(), 6);
  // Older pages are placed behind the first page in the list, so messages[0] is still the oldest
  // message of the first page even after the walk. That message is where the first older request
  // has to start.
  EXPECT_EQ(pages[1]["query"].toObject()["anchor"].toString(),
            QString::number(cubit->state().messages[0].id));
  EXPECT_EQ(pages[1]["query"].toObject()["num_before"].toString(), "5000");
  // 1,000 messages from the first page and 5 × 5,000 from the older ones make 26,000 of the 27,000
  // generated.
  EXPECT_EQ(cubit->state().messages.size(), 26000);
  // The flag also means "the walk has ended": it is set after the fifth older page, with about
  // 1,000 generated messages left unread on the server.
  EXPECT_TRUE(cubit->state().foundOldestMessage);
  // One chat for each generated conversation: 50 channels, 20 direct chats and 5 group chats.
  EXPECT_EQ(cubit->state().chats.size(), 75);

  // Newest first, each chat once.
  QSet<qint64> seen;
  for (qsizetype i = 0; i < cubit->state().chats.size(); ++i) {
    const ChatEntity& chat = cubit->state().chats[i];
    EXPECT_FALSE(seen.contains(chat.chatId));
    seen.insert(chat.chatId);
    if (i > 0) {
      // Equal dates are allowed, since two chats may have had their last message in the same
      // second.
      EXPECT_GE(cubit->state().chats[i - 1].lastMessageDate, chat.lastMessageDate);
    }
    if (chat.type == ChatType::channel) {
      EXPECT_NE(chat.colorString, "#CCCCCC");
    }
  }

  await(cubit->lazyLoadAllMessages());  // ended: nothing more is asked
  EXPECT_EQ(requestsTo("/api/v1/messages").size(), 6);
}

TEST_F(MessengerLoadingTest, HistoryFoldedPageByPageEqualsTheWholeHistoryFoldedAtOnce) {
  // Three pages (1,000, 5,000, 3,000) over chats with the user's own messages and unread ones.
  generate({{"seed", 5}, {"channels", 20}, {"topics", 3}, {"direct_chats", 30}, {"group_chats", 10},
            {"messages", 9000}, {"unread_per_mille", 150}});
  auto profile = std::make_shared<notification_testing::FakeProfileCubit>();
  UserEntity self;
  self.userId = me.userId;
  self.fullName = me.fullName;
  profile->setUser(self);
  cubit = newCubit(nullptr, profile);
  await(cubit->getInitialMessages());
  await(cubit->lazyLoadAllMessages(), std::chrono::seconds(60));
  ASSERT_GT(cubit->state().messages.size(), 9000);  // the demo's own messages too

  // This cubit gets all messages in its first page and folds them once, which gives the reference
  // for the two cubits that fold page by page.
  auto whole = newCubit(std::make_shared<WholeHistoryRepository>(
                            dataSource, std::make_shared<UsersRemoteDataSourceImpl>(client), organizations),
                        profile);
  await(whole->getInitialMessages(), std::chrono::seconds(60));
  // The chats can only be compared if both walks took in the same messages.
  ASSERT_EQ(whole->state().messages.size(), cubit->state().messages.size());

  // The same walk while the user is not known yet: once known, the pages are folded again.
  auto lateProfile = std::make_shared<notification_testing::FakeProfileCubit>();
  auto late = newCubit(nullptr, lateProfile);
  await(late->getInitialMessages());
  await(late->lazyLoadAllMessages(), std::chrono::seconds(60));
  // Makes sure there really are several pages to fold again; with one page the third case would
  // prove nothing.
  ASSERT_GT(late->state().messages.pageCount(), 1);
  // Nothing is awaited between this call and the comparison, so the chats have to be folded again
  // before setUser returns.
  lateProfile->setUser(self);

  const auto& once = whole->state().chats;
  for (const auto& holder : {cubit, late}) {
    SCOPED_TRACE(holder == cubit ? "user known from the start" : "user known after the walk");
    const auto& paged = holder->state().chats;
    ASSERT_EQ(paged.size(), once.size());
    for (qsizetype i = 0; i < paged.size(); ++i) {
      EXPECT_EQ(paged[i], once[i]) << "chat " << once[i].chatId << " at " << i;
      // Compared on its own besides the equality of the chats, so a failure shows the two unread
      // counts.
      EXPECT_EQ(paged[i].unreadMessages.size(), once[i].unreadMessages.size());
    }
    EXPECT_EQ(holder->state().unreadMessages.size(), whole->state().unreadMessages.size());
  }
  // TearDown closes only the cubit held by the fixture; the two made here are closed by the test.
  late->close();
  whole->close();
}

// A channel muted live after the first page stays muted when older pages meet its chat again.
TEST_F(MessengerLoadingTest, OlderPagesKeepALiveMute) {
  generate({{"seed", 3}, {"channels", 10}, {"topics", 2}, {"direct_chats", 5}, {"group_chats", 0},
            {"messages", 7000}});
  makeCubit();
  await(cubit->getInitialMessages());
  const auto channel = std::find_if(cubit->state().chats.cbegin(), cubit->state().chats.cend(),
                                    [](const ChatEntity& chat) { return chat.type == ChatType::channel; });
  ASSERT_NE(channel, cubit->state().chats.cend());
  // The ids are copied because the iterator points into the list of the current state, which the
  // mute event and the older pages change.
  const qint64 chatId = channel->chatId;
  const qint64 streamId = channel->channelId.value_or(-1);
  ASSERT_FALSE(channel->isMuted);
  auto event = std::make_shared<SubscriptionUpdateEventEntity>(1, EventType::subscription, streamId,
                                                               SubscriptionProperty::isMuted,
                                                               SubscriptionValue(BoolSubscriptionValue{true}));
  // Events carry the organization they belong to; this one is given the selected organization so
  // that it concerns the list under test.
  event->organizationId = organizationId;
  Q_EMIT service->subscriptionEventsStream(event);
  // Looks the chat up afresh on each call, as the state may hold a new list by then. A chat that
  // is gone counts as not muted.
  const auto muted = [&] {
    for (const ChatEntity& chat : cubit->state().chats) {
      if (chat.chatId == chatId) return chat.isMuted;
    }
    return false;
  };
  ASSERT_TRUE(testing_support::waitUntil(muted));

  const qsizetype firstPage = cubit->state().messages.size();
  await(cubit->lazyLoadAllMessages(), std::chrono::seconds(60));
  // Skips the first page, since older pages follow it in the list, and counts the muted channel's
  // messages among the older ones.
  const qsizetype older = std::count_if(cubit->state().messages.cbegin() + firstPage, cubit->state().messages.cend(),
                                        [&](const MessageEntity& m) { return m.streamId == streamId; });
  // Without older messages of this channel its chat would not be folded again, and the last check
  // would pass for no reason.
  ASSERT_GT(older, 0);
  EXPECT_TRUE(muted());
}

TEST_F(MessengerLoadingTest, AfterAFailedFirstPageTheNewestIsAskedForAgainNeverTheHistoryFromItsStart) {
  makeCubit();
  server().stop();
  await(cubit->getInitialMessages());
  EXPECT_TRUE(cubit->firstPageFailed());
  server().restart();  // the same port; a fresh request log
  // No first page, no anchor to walk back from: nothing is asked.
  await(cubit->lazyLoadAllMessages());
  EXPECT_TRUE(requestsTo("/api/v1/messages").isEmpty());
  // A walk that could not start must not be marked as ended, or the older pages would never be
  // fetched after the retry.
  EXPECT_FALSE(cubit->state().foundOldestMessage);

  await(cubit->getInitialMessages());
  EXPECT_FALSE(cubit->firstPageFailed());
  EXPECT_FALSE(cubit->state().chats.isEmpty());
  await(cubit->lazyLoadAllMessages(), std::chrono::seconds(60));
  const auto pages = requestsTo("/api/v1/messages");
  ASSERT_GE(pages.size(), 1);
  EXPECT_EQ(pages[0]["query"].toObject()["anchor"].toString(), "newest");
  for (const auto& page : pages) EXPECT_NE(page["query"].toObject()["anchor"].toString(), "0");
}

TEST_F(MessengerLoadingTest, DropsALateAnswerAfterASwitch) {
  makeCubit();
  // The delay keeps the answer under way while both switches below happen.
  server().call("POST", QStringLiteral("/devserver/delay_path"), {{"path", "/api/v1/messages"}, {"ms", 300}});
  auto load = cubit->getInitialMessages();
  // Away and back again: the same organization, but a new list.
  cubit->resetState(organizationId + 1);
  cubit->resetState(organizationId);
  await(std::move(load));
  // The request did reach the server, so the empty list comes from dropping its answer and not
  // from never asking.
  EXPECT_EQ(requestsTo("/api/v1/messages").size(), 1);
  EXPECT_TRUE(cubit->state().messages.isEmpty());
  EXPECT_TRUE(cubit->state().chats.isEmpty());

  // The same load without a switch fills the list.
  await(cubit->getInitialMessages());
  EXPECT_FALSE(cubit->state().chats.isEmpty());
}

// The first loads begun while the splash is up are the home's: awaited, not asked again;
// a switch of organization drops them.
TEST_F(MessengerLoadingTest, AWarmUpIsTheFirstLoadOfItsOrganization) {
  makeCubit();
  server().clearRequests();
  // Keeps the first warm-up unfinished when the second call comes, so that the single request
  // counted below shows the two were joined.
  server().call("POST", QStringLiteral("/devserver/delay_path"), {{"path", "/api/v1/messages"}, {"ms", 200}});
  cubit->warmUp(organizationId);
  cubit->warmUp(organizationId);  // once
  EXPECT_TRUE(cubit->hasWarmUp(organizationId));
  EXPECT_FALSE(cubit->hasWarmUp(organizationId + 1));
  await(cubit->awaitWarmUp());
  EXPECT_FALSE(cubit->state().chats.isEmpty());
  EXPECT_FALSE(cubit->state().subscribedChannels.isEmpty());
  EXPECT_EQ(requestsTo("/api/v1/messages").size(), 1);
  await(cubit->awaitWarmUp());  // ended: at once

  // A reset forgets the warm-up for the organization switched to as well as for the one left.
  cubit->resetState(organizationId + 1);
  EXPECT_FALSE(cubit->hasWarmUp(organizationId + 1));
  cubit->resetState(organizationId);
  EXPECT_FALSE(cubit->hasWarmUp(organizationId));  // a new list loads afresh
}

TEST_F(MessengerLoadingTest, CatchesUpOnlyAfterAFirstPageAndWhileDisconnected) {
  makeCubit();
  await(cubit->getMessagesAfterLoseConnection());
  EXPECT_TRUE(requestsTo("/api/v1/messages").isEmpty());  // no first page yet

  await(cubit->getInitialMessages());
  const qint64 newest = cubit->state().messages.last().id;
  // Stored on the server while the cubit has no connection, so only the catch-up request can bring
  // it in.
  const qint64 id = server().injectMessage(
      {{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "general"}, {"topic", "new"}, {"content", "<p>x</p>"}});
  await(cubit->getMessagesAfterLoseConnection());
  const auto asked = requestsTo("/api/v1/messages").last()["query"].toObject();
  EXPECT_EQ(asked["anchor"].toString(), QString::number(newest));
  EXPECT_EQ(asked["num_after"].toString(), "5000");
  EXPECT_EQ(cubit->state().messages.last().id, id);
  const auto count = cubit->state().messages.size();
  await(cubit->getMessagesAfterLoseConnection());  // nothing new: nothing added twice
  EXPECT_EQ(cubit->state().messages.size(), count);

  // While the selected organization's connection is active nothing is asked.
  const qint64 connected = harness.addOrganization(server().baseUrl(), me);
  await(service->addConnection(connected, server().baseUrl()));
  AppConstants::selectedOrganizationId = connected;
  const auto sent = requestsTo("/api/v1/messages").size();
  await(cubit->getMessagesAfterLoseConnection());
  EXPECT_EQ(requestsTo("/api/v1/messages").size(), sent);
  await(service->closeConnection(connected));
}

TEST_F(MessengerLoadingTest, ReadsAllOfAChatInBatches) {
  // All 2,500 messages are unread (1,000 per mille) and written by others, in a single direct
  // chat.
  const QJsonObject generated = generate({{"seed", 3}, {"channels", 0}, {"direct_chats", 1}, {"group_chats", 0},
                                          {"messages", 2500}, {"unread_per_mille", 1000}, {"from_others", true}});
  makeCubit();
  await(cubit->getInitialMessages());
  // The first page holds only the newest part of the chat; this load brings in the unread messages
  // older than that page, up to the full 2,500.
  await(cubit->getUnreadMessages());
  const qint64 lastId = generated["last_message_id"].toInteger();
  const ChatEntity* chat = nullptr;
  for (const auto& c : cubit->state().chats) {
    // The server has chats of its own too, so the generated one is recognised by its last message.
    if (c.lastMessageId == lastId) chat = &c;
  }
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->unreadMessages.size(), 2500);
  // Taken before readAllMessages changes the state, because the pointer refers to an entry of the
  // present list.
  const qint64 chatId = chat->chatId;

  server().clearRequests();
  await(cubit->readAllMessages(chatId));
  const auto calls = requestsTo("/api/v1/messages/flags/narrow");
  // 2,500 messages take three requests. The first starts from the oldest message; the next must
  // continue from where the one before it stopped, which is why "oldest" may not appear in it
  // again.
  ASSERT_EQ(calls.size(), 3);
  const auto text = [](const QJsonObject& entry) { return QString::fromUtf8(QJsonDocument(entry).toJson()); };
  EXPECT_TRUE(text(calls[0]).contains("oldest")) << text(calls[0]).toStdString();
  EXPECT_FALSE(text(calls[1]).contains("oldest")) << text(calls[1]).toStdString();
  for (const auto& c : cubit->state().chats) {
    if (c.chatId == chatId) {
      EXPECT_TRUE(c.unreadMessages.isEmpty());
    }
  }
  // Unread messages are kept in two places, in the chat and in the list for the whole
  // organization; both have to lose them.
  for (const auto& m : cubit->state().unreadMessages) EXPECT_NE(m.recipientId, chatId);
}

TEST_F(MessengerLoadingTest, StopsReadingAllWhenTheServerMakesNoProgress) {
  auto stuck = std::make_shared<StuckMarkReadRepository>(
      dataSource, std::make_shared<UsersRemoteDataSourceImpl>(client), organizations);
  makeCubit(stuck);
  await(cubit->getInitialMessages());
  await(cubit->getUnreadMessages());
  ASSERT_FALSE(cubit->state().chats.isEmpty());
  const qint64 chatId = cubit->state().chats.first().chatId;
  await(cubit->readAllMessages(chatId));
  // The first answer sets the position to 5 and the second repeats 5. That is the sign of no
  // progress, so no third request follows.
  EXPECT_EQ(stuck->calls, 2);
  // The chat is shown as read even though the server never confirmed reaching the newest message.
  EXPECT_TRUE(cubit->state().chats.first().unreadMessages.isEmpty());
}

}  // namespace
