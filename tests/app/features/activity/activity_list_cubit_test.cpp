// The activity list holders over a fake repository: their requests, paging to
// the oldest message, failures, and the live handling of stars and mentions.

#include "../chat/conversation_fakes.h"

#include "features/activity/activity_list_cubit.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <functional>

using conversation_testing::channelMessage;
using conversation_testing::Holders;
using conversation_testing::page;
using testing_support::await;

namespace {

// Keeps order and duplicates, so comparing two id lists checks both.
QList<qint64> ids(const QList<MessageEntity>& messages) {
  QList<qint64> out;
  for (const auto& m : messages) out.append(m.id);
  return out;
}

// Both ends are included: messages(150, 200) gives 51 messages.
QList<MessageEntity> messages(qint64 from, qint64 to) {
  QList<MessageEntity> out;
  for (qint64 id = from; id <= to; ++id) out.append(channelMessage(id, "general", "t"));
  return out;
}

// Turns the request's narrow into [operator, operand] pairs, as in ["sender", 7], so it can be
// compared with a literal. A request without a narrow gives an empty array, and an operand that is
// neither text nor number stays null.
QJsonArray wireNarrow(const MessagesRequestEntity& request) {
  QJsonArray out;
  for (const auto& term : request.narrow.value_or(QList<MessageNarrowEntity>())) {
    const auto dto = term.toDto();
    QJsonValue operand;
    if (const auto* text = std::get_if<QString>(&dto.operand)) operand = *text;
    if (const auto* number = std::get_if<qint64>(&dto.operand)) operand = double(*number);
    out.append(QJsonArray{dto.operator_, operand});
  }
  return out;
}

// One row for each kind of list, so that the shared tests below run over all of them: how to build
// it, the narrow it must send, and how its two loads are called.
struct Member {
  const char* name;
  std::function<std::unique_ptr<ActivityListCubit>(Holders&)> make;
  QJsonArray narrow;
  // The loads as the page runs them.
  std::function<QCoro::Task<>(ActivityListCubit&)> first = [](ActivityListCubit& c) { return c.getMessages(); };
  // The default suits lists that need no argument. The reactions row replaces both loads, because
  // its versions take the id of the own user.
  std::function<QCoro::Task<>(ActivityListCubit&)> older = [](ActivityListCubit& c) { return c.loadMoreMessages(); };
};

// A local static is built on the first call, and the reference stays valid for the rest of the
// run.
const QList<Member>& members() {
  static const QList<Member> list{
      {"starred",
       [](Holders& h) {
         return std::make_unique<StarredCubit>(std::make_shared<GetMessagesUseCase>(h.messages), h.polling);
       },
       QJsonArray{QJsonArray{"is", "starred"}}},
      {"mentions",
       [](Holders& h) {
         return std::make_unique<MentionsCubit>(std::make_shared<GetMessagesUseCase>(h.messages), h.polling);
       },
       QJsonArray{QJsonArray{"is", "mentioned"}}},
      {"reactions",
       [](Holders& h) { return std::make_unique<ReactionsCubit>(std::make_shared<GetMessagesUseCase>(h.messages)); },
       QJsonArray{QJsonArray{"has", "reaction"}, QJsonArray{"sender", 7}},
       [](ActivityListCubit& c) { return static_cast<ReactionsCubit&>(c).getMessages(7); },
       [](ActivityListCubit& c) { return static_cast<ReactionsCubit&>(c).loadMoreMessages(7); }},
  };
  return list;
}

}  // namespace

// Walks from the newest page to the oldest: 150 to 200, then 50 to 150, then 20 to 50. Each older
// page starts from the oldest id listed so far and brings that message again.
TEST(ActivityListCubitTest, EachMemberPagesToTheOldestMessageWithEachIdOnce) {
  for (const Member& member : members()) {
    SCOPED_TRACE(member.name);
    Holders h;
    // The newest page is short but does not say so; older pages hold their anchor as newest message.
    h.messages->answer = [](const MessagesRequestEntity& r) {
      // The second argument of page() marks the oldest message as found. The first load must not
      // turn it into isAllLoaded, since two older pages follow.
      if (r.anchor == MessageAnchor::newest()) return page(messages(150, 200), true, true);
      if (r.anchor == MessageAnchor::customId(150)) return page(messages(50, 150), false, true);
      return page(messages(20, 50), true, true);
    };
    auto cubit = member.make(h);

    await(member.first(*cubit));
    // ASSERT, because the next line indexes into the list.
    ASSERT_EQ(h.messages->pageRequests.size(), 1);
    const MessagesRequestEntity& first = h.messages->pageRequests[0];
    EXPECT_EQ(first.anchor, MessageAnchor::newest());
    EXPECT_EQ(wireNarrow(first), member.narrow);
    EXPECT_EQ(first.numBefore, 100);
    EXPECT_EQ(first.numAfter, 0);
    EXPECT_TRUE(first.applyMarkdown);
    EXPECT_TRUE(first.includeAnchor);
    EXPECT_FALSE(first.clientGravatar);
    // 150 to 200 with both ends is 51 rows, and 150 becomes the anchor of the next request.
    EXPECT_EQ(cubit->state().messages.size(), 51);
    EXPECT_EQ(cubit->state().lastMessageId, 150);
    EXPECT_FALSE(cubit->state().isAllLoaded);  // not taken from the newest page

    await(member.older(*cubit));
    // The anchor is the former lastMessageId. Once this page is in, lastMessageId moves on to 50.
    EXPECT_EQ(h.messages->pageRequests[1].anchor, MessageAnchor::customId(150));
    EXPECT_EQ(wireNarrow(h.messages->pageRequests[1]), member.narrow);
    EXPECT_EQ(cubit->state().lastMessageId, 50);
    EXPECT_FALSE(cubit->state().isAllLoaded);
    EXPECT_FALSE(cubit->state().isLoadingMore);

    await(member.older(*cubit));
    EXPECT_EQ(h.messages->pageRequests[2].anchor, MessageAnchor::customId(50));
    // The third page carries the found-oldest mark, and from an older page it does count.
    EXPECT_TRUE(cubit->state().isAllLoaded);
    // The pages hold 51 + 101 + 31 = 183 messages, but 20 to 200 is 181: the repeated anchors 150
    // and 50 are dropped.
    EXPECT_EQ(ids(cubit->state().messages), ids(messages(20, 200)));  // each anchor listed once

    await(member.older(*cubit));  // all loaded: nothing asked
    EXPECT_EQ(h.messages->pageRequests.size(), 3);
  }
}

TEST(ActivityListCubitTest, FailuresKeepTheListAndClearTheLoadingMark) {
  for (const Member& member : members()) {
    SCOPED_TRACE(member.name);
    Holders h;
    // Captured by reference, so flipping it changes how the fake answers the next request.
    bool fail = false;
    h.messages->answer = [&](const MessagesRequestEntity& r) {
      if (fail) throw std::runtime_error("Network error");
      if (r.anchor == MessageAnchor::newest()) return page(messages(10, 12), false, true);
      // No messages and no found-oldest mark: this answer neither adds rows nor ends the paging.
      return page({}, false, false);
    };
    auto cubit = member.make(h);
    int loadingMarks = 0;
    // Adds 1 for each state change that shows the mark set. It is connected before the first load,
    // so it also sees whether first loads set the mark.
    QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] { loadingMarks += cubit->state().isLoadingMore; });

    // A failed first load leaves an empty list, and the same call can then be made again with
    // success.
    fail = true;
    EXPECT_NO_THROW(await(member.first(*cubit)));  // nothing reaches the caller
    EXPECT_TRUE(cubit->state().messages.isEmpty());
    fail = false;
    await(member.first(*cubit));
    ASSERT_EQ(ids(cubit->state().messages), (QList<qint64>{10, 11, 12}));

    fail = true;
    EXPECT_NO_THROW(await(member.older(*cubit)));
    // Three loads have run by now, two first ones and one older one; just the older one sets the
    // mark.
    EXPECT_EQ(loadingMarks, 1);
    EXPECT_FALSE(cubit->state().isLoadingMore);
    EXPECT_EQ(ids(cubit->state().messages), (QList<qint64>{10, 11, 12}));
    // The anchor stays at 10 as well, so the next scroll asks for the same page again.
    EXPECT_EQ(cubit->state().lastMessageId, 10);
    EXPECT_FALSE(cubit->state().isAllLoaded);

    // An answer without messages keeps the list; the next scroll tries again.
    fail = false;
    const auto before = h.messages->pageRequests.size();
    await(member.older(*cubit));
    await(member.older(*cubit));
    // Both scrolls sent a request. Had the empty answer set isAllLoaded or left the loading mark
    // on, the second one would have been swallowed.
    EXPECT_EQ(h.messages->pageRequests.size(), before + 2);
    EXPECT_EQ(ids(cubit->state().messages), (QList<qint64>{10, 11, 12}));
    EXPECT_FALSE(cubit->state().isLoadingMore);
  }
}

TEST(ActivityListCubitTest, AnEmptyOlderPageStillEndsThePaging) {
  // The oldest listed message was unstarred: the page holds nothing, but the server found the oldest.
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity& r) {
    if (r.anchor == MessageAnchor::newest()) return page(messages(10, 12), false, true);
    // Differs from the empty answer in the test above by the found-oldest mark alone, and that
    // mark must count even without messages.
    return page({}, true, false);
  };
  StarredCubit cubit(std::make_shared<GetMessagesUseCase>(h.messages), h.polling);
  await(cubit.getMessages());
  await(cubit.loadMoreMessages());
  EXPECT_TRUE(cubit.state().isAllLoaded);
  await(cubit.loadMoreMessages());
  // One first load and one older load; the last call sent nothing.
  EXPECT_EQ(h.messages->pageRequests.size(), 2);
}

TEST(ActivityListCubitTest, TheReactionsListAsksNothingWithoutTheOwnUser) {
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity&) { return page(messages(1, 3), true, true); };
  ReactionsCubit cubit(std::make_shared<GetMessagesUseCase>(h.messages));
  // -1 stands for an own user that is not known yet. Without an id the "sender" term cannot be
  // built, so neither load sends a request.
  await(cubit.getMessages(-1));
  await(cubit.loadMoreMessages());
  EXPECT_TRUE(h.messages->pageRequests.isEmpty());
  // The refused load does not block the list: with a real id it asks as usual, and that id goes
  // into the narrow.
  await(cubit.getMessages(42));
  ASSERT_EQ(h.messages->pageRequests.size(), 1);
  EXPECT_EQ(wireNarrow(h.messages->pageRequests[0]), (QJsonArray{QJsonArray{"has", "reaction"}, QJsonArray{"sender", 42}}));
}

TEST(ActivityListCubitTest, AnswersAfterAnOrganizationSwitchOrCloseAreDropped) {
  for (const char* how : {"switch", "close"}) {
    SCOPED_TRACE(how);
    Holders h;
    h.messages->answer = [](const MessagesRequestEntity&) { return page(messages(1, 3), false, true); };
    // The answer waits at a gate, so the switch or the close happens while the request is still
    // under way.
    h.messages->hold = true;
    StarredCubit cubit(std::make_shared<GetMessagesUseCase>(h.messages), h.polling);
    // A QCoro task starts running when called and stops at the gate, so the request is already out
    // before the next line.
    auto task = cubit.getMessages();
    // Wrapped so that the text is compared, not the two pointers.
    if (QByteArray(how) == "switch") {
      AppConstants::selectedOrganizationId = 2;
    } else {
      cubit.close();
    }
    for (auto& gate : h.messages->gates) gate->open = true;
    // The task must still finish; what is dropped is its answer, not the wait for it.
    await(std::move(task));
    EXPECT_TRUE(cubit.state().messages.isEmpty());
  }
  // After a switch the next load starts the list over for the new organization.
  Holders h;
  // Two different answers, so the ids at the end show whether the list was started over (5, 6) or
  // continued (1 to 5).
  h.messages->answer = [](const MessagesRequestEntity& r) {
    return r.anchor == MessageAnchor::newest() ? page(messages(5, 6), false, true) : page(messages(1, 5), false, true);
  };
  StarredCubit cubit(std::make_shared<GetMessagesUseCase>(h.messages), h.polling);
  await(cubit.getMessages());
  AppConstants::selectedOrganizationId = 2;
  await(cubit.loadMoreMessages());
  // loadMoreMessages sees that the selected organization is no longer the list's own and loads the
  // newest page, instead of using an anchor from the other organization.
  EXPECT_EQ(h.messages->pageRequests.last().anchor, MessageAnchor::newest());
  EXPECT_EQ(cubit.organizationId(), 2);
  EXPECT_EQ(ids(cubit.state().messages), (QList<qint64>{5, 6}));
}

TEST(ActivityListCubitTest, StarChangesUpdateListedRowsOnly) {
  Holders h;
  // Three starting points: read and starred, no flags at all, and starred alone.
  QList<MessageEntity> listed = messages(1, 3);
  listed[0].flags = QStringList{"read", "starred"};
  listed[1].flags = std::nullopt;
  listed[2].flags = QStringList{"starred"};
  h.messages->answer = [&](const MessagesRequestEntity&) { return page(listed, true, true); };
  StarredCubit cubit(std::make_shared<GetMessagesUseCase>(h.messages), h.polling);
  await(cubit.getMessages());
  // Connected after the load, so just the changes made by the steps are counted.
  int emits = 0;
  QObject::connect(&cubit, &CubitBase::stateChanged, [&] { ++emits; });
  // Emits the event straight from the fake polling service, stamped with an organization. The list
  // handles it within the emit, so the state can be checked on the next line.
  const auto flags = [&](UpdateMessageFlagsOp op, MessageFlag flag, QList<qint64> list, qint64 org = 1) {
    Q_EMIT h.polling->messageFlagsEventsStream(h.stamped(
        std::make_shared<UpdateMessageFlagsEventEntity>(1, EventType::updateMessageFlags, op, flag, list, false), org));
  };
  // The two markers keep a row without flags apart from a row that is not listed; an empty list
  // would hide the difference.
  const auto flagsOf = [&](qint64 id) {
    for (const auto& m : cubit.state().messages) {
      if (m.id == id) return m.flags.value_or(QStringList{"<none>"});
    }
    return QStringList{"<not listed>"};
  };

  // one, two and three are the flags expected on messages 1, 2 and 3 after the step. The steps
  // build on each other, so their order matters.
  struct Step {
    const char* name;
    UpdateMessageFlagsOp op;
    MessageFlag flag;
    QList<qint64> ids;
    qint64 organization;
    QStringList one, two, three;
  };
  const QList<Step> steps{
      {"unstar keeps the row", UpdateMessageFlagsOp::remove, MessageFlag::starred, {1}, 1, {"read"}, {"<none>"}, {"starred"}},
      {"star again", UpdateMessageFlagsOp::add, MessageFlag::starred, {1}, 1, {"read", "starred"}, {"<none>"}, {"starred"}},
      {"several ids, some unlisted", UpdateMessageFlagsOp::add, MessageFlag::starred, {2, 99, 3}, 1,
       {"read", "starred"}, {"starred"}, {"starred"}},
      {"another organization", UpdateMessageFlagsOp::remove, MessageFlag::starred, {1, 2, 3}, 2,
       {"read", "starred"}, {"starred"}, {"starred"}},
      {"another flag", UpdateMessageFlagsOp::remove, MessageFlag::read, {1}, 1, {"read", "starred"}, {"starred"}, {"starred"}},
      {"an unlisted message", UpdateMessageFlagsOp::add, MessageFlag::starred, {50}, 1, {"read", "starred"}, {"starred"},
       {"starred"}},
  };
  // In the third step, message 2 goes from no flags to starred, 3 keeps its single star, and the
  // unlisted 99 is passed over.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    flags(s.op, s.flag, s.ids, s.organization);
    EXPECT_EQ(flagsOf(1), s.one);
    EXPECT_EQ(flagsOf(2), s.two);
    EXPECT_EQ(flagsOf(3), s.three);
    EXPECT_EQ(ids(cubit.state().messages), (QList<qint64>{1, 2, 3}));
  }
  // Just the first three steps change a listed row. Another organization, another flag and an
  // unlisted message must not even emit a state.
  EXPECT_EQ(emits, 3);

  cubit.close();
  // After close the state can still be read, but the event no longer changes it.
  flags(UpdateMessageFlagsOp::remove, MessageFlag::starred, {1});
  EXPECT_EQ(flagsOf(1), (QStringList{"read", "starred"}));
}

TEST(ActivityListCubitTest, MentionsAreAppendedOnceAlsoDuringTheFirstLoad) {
  Holders h;
  h.messages->answer = [](const MessagesRequestEntity&) { return page(messages(10, 12), false, true); };
  // Holds back the first page, so that mentions can arrive before it.
  h.messages->hold = true;
  MentionsCubit cubit(std::make_shared<GetMessagesUseCase>(h.messages), h.polling);
  auto task = cubit.getMessages();
  // While the first page loads: one new mention, and one the page also holds.
  h.deliver(channelMessage(13, "general", "t"), 1, {"mentioned"});
  // 12 is also in the page of 10 to 12. It must come out once, while 13 goes behind the page even
  // though it arrived first.
  h.deliver(channelMessage(12, "general", "t"), 1, {"read", "mentioned"});
  for (auto& gate : h.messages->gates) gate->open = true;
  await(std::move(task));
  EXPECT_EQ(ids(cubit.state().messages), (QList<qint64>{10, 11, 12, 13}));

  // The flags are those of the event, not of the message; "mentioned" among them is what lets a
  // message in.
  struct Case {
    const char* name;
    qint64 id;
    qint64 organization;
    QStringList flags;
    bool appended;
  };
  // The order matters: "the same again" tests something just because the case before it has added
  // 20.
  const QList<Case> cases{
      {"a new mention", 20, 1, {"mentioned"}, true},
      {"the same again", 20, 1, {"mentioned"}, false},
      {"a listed one", 11, 1, {"mentioned"}, false},
      {"no mention", 21, 1, {"read"}, false},
      {"another organization", 23, 2, {"mentioned"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, since rows added by earlier cases stay.
    const auto before = cubit.state().messages.size();
    h.deliver(channelMessage(c.id, "general", "t"), c.organization, c.flags);
    EXPECT_EQ(cubit.state().messages.size(), before + (c.appended ? 1 : 0));
  }
  EXPECT_EQ(cubit.state().messages.last().id, 20);
  // The event's flags are not copied into the message.
  EXPECT_EQ(cubit.state().messages.last().flags, channelMessage(20, "general", "t").flags);
}
