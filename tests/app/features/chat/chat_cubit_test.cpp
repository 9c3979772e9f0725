// The direct-chat holder over fake repositories: what it asks for, which live
// events it takes, and that a conversation opened later wins over the answers
// of the one before.

#include "conversation_fakes.h"

#include "support/await.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace conversation_testing;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Drives the direct-chat cubit through fakes that record requests, can hold their answers behind
// gates, and emit polling events stamped with an organization. A test opens a conversation with
// getInitialData, which loads the people and the first page, and then sends events or calls
// paging, read and send methods. What the cubit accepts depends on the open member set, the
// organization of the event and whether the list reaches the newest message. Several tests rely on
// the order in which holds are set and lifted, and the timing tests let the real event loop run.
QList<qint64> messageIdsOf(const QList<MessageEntity>& messages) {
  QList<qint64> out;
  for (const auto& m : messages) out.append(m.id);
  return out;
}

TEST(ChatCubitTest, FirstPageAsksAroundTheAnchorOrForTheNewest) {
  Holders h;
  auto cubit = h.chat();
  // With an anchor the first page is centred on it: 25 before, 25 after and message 40 itself.
  // getMessages without one asks from the newest end, where nothing can follow, so numAfter is 0.
  await(cubit->getInitialData(40, 1, {1, 2}));
  await(cubit->getMessages(1));
  ASSERT_EQ(h.messages->pageRequests.size(), 2);
  const auto& anchored = h.messages->pageRequests[0];
  EXPECT_EQ(anchored.anchor, MessageAnchor::customId(40));
  EXPECT_EQ(anchored.numBefore, 25);
  EXPECT_EQ(anchored.numAfter, 25);
  EXPECT_TRUE(anchored.includeAnchor);
  EXPECT_EQ(anchored.narrow, (QList<MessageNarrowEntity>{{NarrowOperator::dm, QList<qint64>{1, 2}}}));
  const auto& newest = h.messages->pageRequests[1];
  EXPECT_EQ(newest.anchor, MessageAnchor::newest());
  EXPECT_EQ(newest.numBefore, 25);
  EXPECT_EQ(newest.numAfter, 0);
}

TEST(ChatCubitTest, LoadsWhoTheConversationIsWith) {
  // One row gives the ids passed in and what must come of them. A lone other person, or the own
  // user alone, fills userEntity; otherwise usersAsked is the exact id list requested for
  // groupUsers. For example, {3, 4, 4} drops the repeat and gains the own id 1, giving 3, 4, 1,
  // and {5} without the own id counts as a group of 5 and 1.
  struct Case {
    QList<qint64> userIds;
    bool refusePresence;
    std::optional<qint64> userEntity;
    std::optional<QList<qint64>> usersAsked;
    bool presenceAsked;
  };
  const QList<Case> cases{
      {{1, 2}, false, 2, std::nullopt, true},
      {{1, 2}, true, 2, std::nullopt, true},  // still shown, presence unknown
      {{1, 99}, false, 99, std::nullopt, false},  // a bot has no presence
      {{1}, false, 1, std::nullopt, false},
      {{3, 4, 1}, false, std::nullopt, QList<qint64>{3, 4, 1}, false},  // the own user once
      {{3, 4, 4}, false, std::nullopt, QList<qint64>{3, 4, 1}, false},
      {{5}, false, std::nullopt, QList<qint64>{5, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ids " << c.userIds.size() << " first " << c.userIds.first());
    Holders h;
    h.users->refusePresence = c.refusePresence;
    auto cubit = h.chat();
    // A user of an earlier conversation never stays.
    await(cubit->getInitialData(std::nullopt, 1, {1, 7}));
    // Opening over {1, 7} shows that the state is replaced: a group row must end with no
    // userEntity, and a row for one person with no groupUsers.
    await(cubit->getInitialData(std::nullopt, 1, c.userIds));
    const ChatState& s = cubit->state();
    EXPECT_EQ(s.userEntity ? std::optional<qint64>(s.userEntity->userId) : std::nullopt, c.userEntity);
    if (c.usersAsked) {
      ASSERT_TRUE(s.groupUsers);
      EXPECT_EQ(h.users->usersAsked.last(), *c.usersAsked);
    } else {
      EXPECT_FALSE(s.groupUsers);
    }
    // The 1 is the presence request for user 7 of the earlier conversation, so a row that asks for
    // presence ends at 2.
    EXPECT_EQ(h.users->presenceAsked.size(), 1 + (c.presenceAsked ? 1 : 0));
    if (c.userEntity == 2) {
      // A refused presence request must not fail the load: the user is still shown, with idle in
      // place of the active status the fake gives otherwise.
      EXPECT_EQ(s.userEntity->presenceStatus, c.refusePresence ? PresenceStatus::idle : PresenceStatus::active);
    }
  }
}

TEST(ChatCubitTest, ASwitchWhileTheFirstChatsAnswersAreHeldEndsInTheSecond) {
  Holders h;
  // The message id tells which chat a page belongs to: 10 for the one with member 2, 20 for the
  // other. A page of the wrong chat would therefore show up in the final list.
  h.messages->answer = [](const MessagesRequestEntity& r) {
    const auto& members = std::get<QList<qint64>>(r.narrow->first().operand);
    return page({directMessage(members.contains(2) ? 10 : 20, members)}, true, true);
  };
  h.messages->hold = true;
  // The first call is stopped at its user request, and the hold is lifted before the second call
  // starts, so the second passes that step and stops at its page request. One gate then means that
  // the second chat alone has reached the page.
  h.users->hold = true;
  auto cubit = h.chat();
  auto first = cubit->getInitialData(std::nullopt, 1, {1, 2});
  h.users->hold = false;
  auto second = cubit->getInitialData(std::nullopt, 1, {1, 3});
  ASSERT_TRUE(waitUntil([&] { return h.messages->gates.size() == 1; }));
  h.users->release();  // the first chat's user answers now, late
  for (auto& g : h.messages->gates) g->open = true;
  // Lifted so that a page request made by the first chat after its late answer would not hang. It
  // would be counted by the check on pageRequests instead.
  h.messages->hold = false;
  await(std::move(second));
  await(std::move(first));
  const ChatState& s = cubit->state();
  EXPECT_EQ(s.memberIds, (OrderedIdSet{1, 3}));
  ASSERT_TRUE(s.userEntity);
  EXPECT_EQ(s.userEntity->userId, 3);
  EXPECT_EQ(messageIdsOf(s.messages), (QList<qint64>{20}));
  EXPECT_EQ(h.messages->pageRequests.size(), 1);  // the first chat never asked for its page
}

TEST(ChatCubitTest, LiveMessagesDuringTheFirstLoadJoinOnlyAPageThatReachesTheNewest) {
  for (bool reachesNewest : {true, false}) {
    SCOPED_TRACE(reachesNewest);
    Holders h;
    // The last argument of page says whether the newest message is included. When it is not, there
    // may be unseen messages between 7 and 9, and adding 9 would hide that gap.
    h.messages->answer = [&](const MessagesRequestEntity&) {
      return page({directMessage(5, {1, 2}), directMessage(7, {1, 2})}, true, reachesNewest);
    };
    h.messages->hold = true;
    auto cubit = h.chat();
    auto opening = cubit->getInitialData(std::nullopt, 1, {1, 2});
    ASSERT_TRUE(waitUntil([&] { return h.messages->gates.size() == 1; }));
    // Both messages arrive while the page is still gated, so they have to be kept aside and merged
    // afterwards. Message 6 belongs between 5 and 7, which shows that the merge sorts by id and
    // does not just append: 5, 6, 7, 9.
    h.deliver(directMessage(9, {2, 1}), 1, {"read"});
    h.deliver(directMessage(6, {1, 2}));
    h.messages->gates[0]->open = true;
    await(std::move(opening));
    EXPECT_EQ(messageIdsOf(cubit->state().messages),
              reachesNewest ? (QList<qint64>{5, 6, 7, 9}) : (QList<qint64>{5, 7}));
    // Later live messages: appended only while the newest is listed.
    h.deliver(directMessage(11, {1, 2}));
    // Message 11 becomes the last entry when the list reaches the newest. Otherwise the list still
    // ends at 7.
    EXPECT_EQ(cubit->state().messages.last().id, reachesNewest ? 11 : 7);
    if (reachesNewest) {
      // Index 3 is message 9, and the flags that came with its event must survive the merge with
      // the page.
      EXPECT_EQ(cubit->state().messages[3].flags, QStringList{"read"});
    }
    // A send from a list without the newest reloads the newest page.
    const auto asked = h.messages->pageRequests.size();
    h.messages->hold = false;
    await(cubit->sendMessage("hi"));
    // Without the newest page the sent message would have no place in the list, so one more
    // request is expected there. A list that is already at the newest end waits for the live event
    // and asks for nothing.
    EXPECT_EQ(h.messages->pageRequests.size(), asked + (reachesNewest ? 0 : 1));
    if (!reachesNewest) {
      EXPECT_EQ(h.messages->pageRequests.last().anchor, MessageAnchor::newest());
    }
  }
}

TEST(ChatCubitTest, TakesOnlyItsOwnConversationsMessages) {
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity&) { return page({directMessage(5, {1, 2, 3})}, true, true); };
  auto cubit = h.chat();
  h.deliver(directMessage(1, {1, 2, 3}));  // nothing open yet
  EXPECT_TRUE(cubit->state().messages.isEmpty());
  await(cubit->getInitialData(std::nullopt, 1, {1, 2, 3}));
  struct Case {
    const char* name;
    MessageEntity message;
    qint64 organization;
    bool taken;
  };
  // The rows run in order on one cubit, and the second needs message 10 from the first to be a
  // duplicate. The member check compares distinct ids: {3, 1, 2} matches, while {1, 2, 2} has
  // three entries but lacks 3 and does not.
  const QList<Case> cases{
      {"members in another order", directMessage(10, {3, 1, 2}), 1, true},
      {"the same message again", directMessage(10, {1, 2, 3}), 1, false},
      {"one member more", directMessage(11, {1, 2, 3, 4}), 1, false},
      {"two of the members", directMessage(12, {1, 2}), 1, false},
      {"a member twice", directMessage(13, {1, 2, 2}), 1, false},
      {"another organization", directMessage(14, {1, 2, 3}), 2, false},
      {"a channel message", channelMessage(15, "general", "t"), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = cubit->state().messages.size();
    h.deliver(c.message, c.organization);
    EXPECT_EQ(cubit->state().messages.size(), before + (c.taken ? 1 : 0));
  }
  // The counts alone would miss a swap, so the ids are checked as well: 5 from the page and 10
  // from the first row.
  EXPECT_EQ(messageIdsOf(cubit->state().messages), (QList<qint64>{5, 10}));
}

TEST(ChatCubitTest, SharedHandlersChangeListedMessagesOfTheirOrganizationOnly) {
  Holders h;
  MessageEntity five = directMessage(5, {1, 2});
  // The repeated "read" and the repeated reaction of user 2 are there on purpose: one remove event
  // has to take out both copies, not just the first it finds.
  five.flags = QStringList{"read", "read", "starred"};
  five.reactions = {ReactionEntity("smile", "1f604", ReactionType::unicode, 2),
                    ReactionEntity("smile", "1f604", ReactionType::unicode, 2),
                    ReactionEntity("smile", "1f604", ReactionType::unicode, 3)};
  h.messages->answer = [&](const MessagesRequestEntity&) { return page({five, directMessage(6, {1, 2})}, true, true); };
  auto cubit = h.chat();
  await(cubit->getInitialData(std::nullopt, 1, {1, 2}));
  int emits = 0;
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] { ++emits; });
  // Looks the message up afresh on each call, because the handlers replace the state. An id that
  // is not listed gives a default entity, so a check on its fields fails without reading past the
  // list.
  const auto message = [&](qint64 id) {
    for (const auto& m : cubit->state().messages) {
      if (m.id == id) return m;
    }
    return MessageEntity{};
  };
  // Emits the polling service's signal directly, stamped with an organization. The default 1 is
  // the open one, and passing 2 makes an event that must be ignored.
  const auto flags = [&](UpdateMessageFlagsOp op, MessageFlag flag, QList<qint64> list, qint64 org = 1) {
    Q_EMIT h.polling->messageFlagsEventsStream(
        h.stamped(std::make_shared<UpdateMessageFlagsEventEntity>(1, EventType::updateMessageFlags, op, flag, list, false), org));
  };

  flags(UpdateMessageFlagsOp::remove, MessageFlag::read, {5}, 2);  // another organization
  EXPECT_EQ(emits, 0);
  // Id 77 is not listed and is skipped without stopping the change to 5. Both "read" entries go
  // and "starred" stays.
  flags(UpdateMessageFlagsOp::remove, MessageFlag::read, {5, 77});
  EXPECT_EQ(message(5).flags, QStringList{"starred"});
  flags(UpdateMessageFlagsOp::add, MessageFlag::starred, {5});
  flags(UpdateMessageFlagsOp::remove, MessageFlag::starred, {5});
  EXPECT_EQ(message(5).flags, QStringList{"starred"});
  EXPECT_EQ(emits, 3);
  flags(UpdateMessageFlagsOp::add, MessageFlag::read, {});  // names no ids: nothing
  EXPECT_EQ(emits, 3);

  const auto reaction = [&](ReactionOp op, qint64 messageId, qint64 userId) {
    Q_EMIT h.polling->reactionEventsStream(h.stamped(std::make_shared<ReactionEventEntity>(
        1, EventType::reaction, op, userId, messageId, "smile", "1f604", ReactionType::unicode)));
  };
  // User 2 had the same reaction twice and user 3 once. Matching takes the user into account, so
  // one reaction is left, and it is user 3's.
  reaction(ReactionOp::remove, 5, 2);
  ASSERT_EQ(message(5).reactions.size(), 1);
  EXPECT_EQ(message(5).reactions[0].userId(), 3);
  reaction(ReactionOp::add, 6, 4);
  EXPECT_EQ(message(6).reactions.size(), 1);
  const int beforeMissing = emits;
  reaction(ReactionOp::remove, 77, 2);  // not listed
  EXPECT_EQ(emits, beforeMissing);

  // The same edit is sent twice, first for organization 2 and then for organization 1. Message ids
  // from different servers can coincide, so the id alone must not be enough to change message 6.
  Q_EMIT h.polling->updateMessageEventsStream(h.stamped(
      std::make_shared<UpdateMessageEventEntity>(1, EventType::updateMessage, "raw", "<p>edited</p>", 6), 2));
  EXPECT_EQ(message(6).content, "<p>m6</p>");
  Q_EMIT h.polling->updateMessageEventsStream(
      h.stamped(std::make_shared<UpdateMessageEventEntity>(1, EventType::updateMessage, "raw", "<p>edited</p>", 6)));
  EXPECT_EQ(message(6).content, "<p>edited</p>");

  Q_EMIT h.polling->deleteMessageEventsStream(h.stamped(
      std::make_shared<DeleteMessageEventEntity>(1, EventType::deleteMessage, 5, std::nullopt, std::nullopt), 2));
  EXPECT_EQ(cubit->state().messages.size(), 2);
  Q_EMIT h.polling->deleteMessageEventsStream(
      h.stamped(std::make_shared<DeleteMessageEventEntity>(1, EventType::deleteMessage, 5, std::nullopt, std::nullopt)));
  EXPECT_EQ(messageIdsOf(cubit->state().messages), (QList<qint64>{6}));
  // Deleting the first message must also move the first id of the list, from 5 to 6, since the
  // ends are derived from the messages.
  EXPECT_EQ(cubit->state().firstMessageId, 6);
}

TEST(ChatCubitTest, TypingShowsForTheConversationsDirectTypingAndExpires) {
  Holders h;
  auto cubit = h.chat();
  // A short expiry keeps the last step quick. The rows before it do not wait between events, so
  // the timer gets no turn to clear the typing id in the middle of the table.
  cubit->setTypingExpiry(60);
  await(cubit->getInitialData(std::nullopt, 1, {1, 2}));
  const auto typing = [&](TypingEventOp op, qint64 sender, QList<qint64> recipients,
                          TypingMessageType type = TypingMessageType::direct, qint64 org = 1) {
    Q_EMIT h.polling->typingEventsStream(h.stamped(
        std::make_shared<TypingEventEntity>(1, EventType::typing, op, SenderEntity{sender}, type, recipients), org));
  };
  struct Case {
    const char* name;
    std::function<void()> event;
    std::optional<qint64> typingId;
  };
  // Each row builds on the state left by the one before. The first three must leave nobody typing,
  // the fourth sets 2, and a stop from user 3 in another conversation must not clear it. The
  // matching stop does.
  const QList<Case> cases{
      {"another conversation", [&] { typing(TypingEventOp::start, 2, {1, 2, 3}); }, std::nullopt},
      {"another organization", [&] { typing(TypingEventOp::start, 2, {1, 2}, TypingMessageType::direct, 2); }, std::nullopt},
      {"a channel typing", [&] { typing(TypingEventOp::start, 2, {}, TypingMessageType::stream); }, std::nullopt},
      {"the member starts", [&] { typing(TypingEventOp::start, 2, {1, 2}); }, 2},
      {"recipients without the sender", [&] { typing(TypingEventOp::start, 2, {1}); }, 2},
      {"a stop elsewhere", [&] { typing(TypingEventOp::stop, 3, {1, 3}); }, 2},
      {"the member stops", [&] { typing(TypingEventOp::stop, 2, {1, 2}); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.event();
    EXPECT_EQ(cubit->state().typingId, c.typingId);
  }
  typing(TypingEventOp::start, 2, {1, 2});
  EXPECT_EQ(cubit->typingId(), 2);
  // No stop event is sent this time, so the id can be cleared only by the expiry. The ten seconds
  // are an upper limit for a slow machine, not the expected time.
  EXPECT_TRUE(waitUntil([&] { return !cubit->state().typingId; }, std::chrono::seconds(10)));
}

TEST(ChatCubitTest, ReadsOfABurstGoInOneRequestOfTheirOrganization) {
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity&) {
    return page({directMessage(1, {1, 2}), directMessage(2, {1, 2}), directMessage(3, {1, 2})}, true, true);
  };
  auto cubit = h.chat();
  await(cubit->getInitialData(std::nullopt, 1, {1, 2}));
  // Five ids 20 ms apart take about 100 ms, so they fall into one gathering period. Ids 4 and 5
  // are not on the page, yet they are sent with the rest.
  for (qint64 id : {1, 2, 3, 4, 5}) {
    cubit->scheduleMarkAsReadCommon(id);
    // Well inside the half second the reads gather in, even on a busy machine.
    QTest::qWait(20);
  }
  EXPECT_EQ(cubit->state().messages[0].flags, QStringList{"read"});  // shown read at once
  EXPECT_TRUE(h.messages->flagRequests.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !h.messages->flagRequests.isEmpty(); }, std::chrono::seconds(10)));
  // A second request could still be queued when the first is seen. Draining the event loop lets it
  // appear before the count is checked.
  ASSERT_TRUE(testing_support::drainEvents());
  ASSERT_EQ(h.messages->flagRequests.size(), 1);
  EXPECT_EQ(h.messages->flagRequests[0].messages, (QList<qint64>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(cubit->state().pendingReadMessageIds->isEmpty());

  // Ids queued before a switch are never sent to the other organization's server.
  cubit->scheduleMarkAsReadCommon(6);
  // Id 6 was queued under organization 1. Message ids have meaning only on their own server, so
  // after the switch the queue must empty without a request, and the count stays at 1.
  AppConstants::selectedOrganizationId = 2;
  // The queue is taken when its time comes, and dropped.
  ASSERT_TRUE(waitUntil([&] { return cubit->state().pendingReadMessageIds->isEmpty(); }));
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(h.messages->flagRequests.size(), 1);
}

TEST(ChatCubitTest, ReadsUnderSteadyTrafficGoOutWhileItLasts) {
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity&) { return page({directMessage(1, {1, 2})}, true, true); };
  auto cubit = h.chat();
  await(cubit->getInitialData(std::nullopt, 1, {1, 2}));
  // A new message every 200 ms for 3 s: never the pause a burst ends with.
  QElapsedTimer clock;
  clock.start();
  // The -1 means that no request was seen yet. It is replaced inside the loop, so a request that
  // goes out only after the last message does not count and the test fails.
  qint64 firstSentAt = -1;
  for (qint64 id = 1; id <= 15; ++id) {
    cubit->scheduleMarkAsReadCommon(id);
    // 200 ms is shorter than the half second of gathering, so a timer restarted by each new id
    // would not fire until the messages stop. The queue needs a limit on its total wait.
    QTest::qWait(200);
    if (firstSentAt < 0 && !h.messages->flagRequests.isEmpty()) firstSentAt = clock.elapsed();
  }
  ASSERT_GE(firstSentAt, 0) << "nothing was marked read while messages kept coming";
  EXPECT_EQ(h.messages->flagRequests[0].messages.first(), 1);
  ASSERT_TRUE(waitUntil([&] { return cubit->state().pendingReadMessageIds->isEmpty(); }, std::chrono::seconds(10)));
  QList<qint64> sent;
  for (const auto& request : h.messages->flagRequests) sent += request.messages;
  // The ids may be spread over several requests. Their sum has to be 15, so that ids added between
  // two sends are neither lost nor sent again.
  EXPECT_EQ(sent.size(), 15);
}

TEST(ChatCubitTest, FailuresOfTheFirstPageAndOfASendReachTheCaller) {
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity&) -> MessagesResponseEntity {
    throw std::runtime_error("Server unreachable");
  };
  auto cubit = h.chat();
  // The error goes two ways: it is rethrown to the awaiting caller, and its text is kept in
  // messagesError for the view.
  EXPECT_THROW(await(cubit->getInitialData(std::nullopt, 1, {1, 2})), std::runtime_error);
  EXPECT_EQ(cubit->messagesError(), "Server unreachable");

  h.messages->sendFailure = [] { throw std::runtime_error("not an HTTP error"); };
  EXPECT_THROW(await(cubit->sendMessage("hello")), std::runtime_error);
  // The pending mark must fall after a failed send as well. The recipients are still 1 and 2,
  // because a failed first page does not undo the opening of the conversation.
  EXPECT_FALSE(cubit->state().isMessagePending);
  ASSERT_EQ(h.messages->sent.size(), 1);
  EXPECT_EQ(h.messages->sent[0].to, (QList<qint64>{1, 2}));
  EXPECT_EQ(h.messages->sent[0].content, "hello");

  // The views' send gives the text back with the error.
  QSignalSpy failed(cubit.get(), &ChatCubit::sendFailed);
  // send returns nothing to await, so the failure is reported by the signal: first the text the
  // user typed, then the error message.
  cubit->send("again");
  ASSERT_TRUE(waitUntil([&] { return failed.size() == 1; }));
  EXPECT_EQ(failed[0][0].toString(), "again");
  EXPECT_EQ(failed[0][1].toString(), "not an HTTP error");
}

TEST(ChatCubitTest, PagesMergeSortedWithoutDuplicates) {
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity& r) {
    // Only a request for older messages has an id as anchor with 25 before and none after. The
    // first load falls through to the other page, which reports that the oldest is not found, so
    // that loadMorePrevMessages has something to ask for.
    if (r.anchor->type() == MessageAnchor::AnchorType::customId && r.numBefore == 25 && r.numAfter == 0) {
      // The page is unsorted and repeats 5, which is already listed. Merging 3, 1, 5 into 5, 6
      // must give 1, 3, 5, 6.
      return page({directMessage(3, {1, 2}), directMessage(1, {1, 2}), directMessage(5, {1, 2})}, true, false);
    }
    return page({directMessage(5, {1, 2}), directMessage(6, {1, 2})}, false, false);
  };
  auto cubit = h.chat();
  await(cubit->getInitialData(std::nullopt, 1, {1, 2}));
  await(cubit->loadMorePrevMessages());
  EXPECT_EQ(messageIdsOf(cubit->state().messages), (QList<qint64>{1, 3, 5, 6}));
  EXPECT_TRUE(cubit->state().isFoundOldestMessage);
  EXPECT_FALSE(cubit->state().isLoadingMore);
  const auto asked = h.messages->pageRequests.size();
  await(cubit->loadMorePrevMessages());  // the oldest is listed: nothing asked
  EXPECT_EQ(h.messages->pageRequests.size(), asked);
  EXPECT_EQ(cubit->state().firstMessageId, 1);
  EXPECT_EQ(cubit->state().lastMessageId, 6);
}

}  // namespace
