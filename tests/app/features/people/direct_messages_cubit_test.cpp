// The people pickers' holder: the order, the unread counts, the search, the
// load with its failures, and the row model the pickers draw.

#include "features/direct_messages/direct_messages_cubit.h"
#include "features/direct_messages/user_list_model.h"
#include "support/await.h"

#include "people_fakes.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using conversation_testing::channelMessage;
using conversation_testing::directMessage;
using people_testing::person;
using people_testing::presence;
using testing_support::await;

namespace {

// Goes through person(), so an empty email becomes "u<id>@test". The unread ids are id * 100 + i:
// dm(2, "Bob", PresenceStatus::offline, 3) holds 200, 201 and 202, which keeps users apart while a
// count stays below 100.
DmUserEntity dm(qint64 id, const QString& name, PresenceStatus status = PresenceStatus::idle, int unread = 0,
                const QString& email = {}) {
  DmUserEntity u = person(id, name, email).toDmUser();
  u.presenceStatus = status;
  for (int i = 0; i < unread; ++i) u.unreadMessages->insert(id * 100 + i);
  return u;
}

QStringList names(const QList<DmUserEntity>& users) {
  QStringList out;
  for (const auto& u : users) out << u.fullName;
  return out;
}

// Gives the message an empty flag list, which is a different input from the absent flags that one
// message of the unread test keeps.
MessageEntity unreadDirect(qint64 id, qint64 sender, QList<qint64> recipients) {
  MessageEntity m = directMessage(id, std::move(recipients), sender);
  m.flags = QStringList{};
  return m;
}

// One fake repository serves both the users and the presences, so its hold flag stops both
// requests. The cubit comes last because its initializer needs the two members above it, and it is
// destroyed before them.
struct DirectMessagesFixture {
  conversation_testing::Holders holders;  // selects organization 1
  std::shared_ptr<people_testing::PeopleRepository> people = std::make_shared<people_testing::PeopleRepository>();
  std::unique_ptr<DirectMessagesCubit> cubit = std::make_unique<DirectMessagesCubit>(
      std::make_shared<GetAllPresencesUseCase>(people), std::make_shared<GetUsersUseCase>(people),
      std::make_shared<GetMessagesUseCase>(holders.messages));
};

}  // namespace

TEST(DirectMessagesSort, UnreadThenPresenceThenNameByCodeUnits) {
  struct Case {
    const char* what;
    QList<DmUserEntity> users;
    QStringList expected;
  };
  // Each case ties on the keys that come before the one it checks. In the third all users are idle
  // with nothing unread, so the code units decide: "Z" (0x5A) comes before "a" (0x61).
  const QList<Case> cases = {
      {"unread count first",
       {dm(1, "Ann", PresenceStatus::active, 0), dm(2, "Bob", PresenceStatus::offline, 3), dm(3, "Cy", PresenceStatus::idle, 1)},
       {"Bob", "Cy", "Ann"}},
      {"equal unread: active, idle, offline",
       {dm(1, "A", PresenceStatus::offline, 2), dm(2, "B", PresenceStatus::idle, 2), dm(3, "C", PresenceStatus::active, 2)},
       {"C", "B", "A"}},
      {"equal presence: upper case before lower case",
       {dm(1, "alpha"), dm(2, "Zeta"), dm(3, "beta")},
       {"Zeta", "alpha", "beta"}},
      {"no presence entry stays idle, before offline",
       {dm(1, "Off", PresenceStatus::offline), dm(2, "Unknown")},
       {"Unknown", "Off"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(DirectMessagesCubit::sortUsers(c.users)), c.expected) << c.what;
}

TEST(DirectMessagesUnread, OnlyUnreadOneToOneMessagesCount) {
  MessageEntity read = unreadDirect(10, 2, {1, 2});
  read.flags = QStringList{"read"};
  MessageEntity noFlags = directMessage(11, {1, 2}, 2);  // flags absent: unread
  // User 2 gets 12 and 11, since 10 is read. Message 13 has three recipients and 14 belongs to a
  // channel, so user 3 gets 15 alone and user 4 gets nothing.
  const QList<MessageEntity> messages = {
      unreadDirect(12, 2, {1, 2}), read, noFlags, unreadDirect(13, 3, {1, 2, 3}),  // group
      channelMessage(14, "general", "t", 2), unreadDirect(15, 3, {1, 3})};
  // User 2 starts with the ids 200 to 204. None of them may survive the mapping, which replaces
  // the old set instead of adding to it.
  QList<DmUserEntity> users = {dm(2, "Two", PresenceStatus::idle, 5), dm(3, "Three"), dm(4, "Four")};
  const auto mapped = DirectMessagesCubit::mapUnreadToUsers(messages, users);
  // Sorted first, so the comparison does not depend on the order in which the set lists its ids.
  QList<qint64> twos = mapped[0].unreadMessages->toList();
  std::sort(twos.begin(), twos.end());
  EXPECT_EQ(twos, (QList<qint64>{11, 12}));
  EXPECT_EQ(mapped[1].unreadMessages->toList(), (QList<qint64>{15}));
  EXPECT_TRUE(mapped[2].unreadMessages->isEmpty());
  // The caller's sets stay as they were.
  EXPECT_EQ(users[0].unreadMessages->size(), 5);
}

TEST(DirectMessagesSearch, NameElseEmailLowerCasedWithoutTrimming) {
  DirectMessagesFixture f;
  // "ann" sits inside the name "Channel Bot", while Petr matches only through his email. Nobody
  // has a presence or an unread message here, so the expected lists are in name order.
  f.people->people = {person(1, "Channel Bot", "bot@x"), person(2, "Petr", "anna.k@x"), person(3, "Ivan", "ivan@x"),
                      person(4, "Jo Ann", "jo@x")};
  await(f.cubit->getUsers());
  struct Case {
    QString query;
    QStringList expected;
  };
  const QList<Case> cases = {
      {"ANN", {"Channel Bot", "Jo Ann", "Petr"}},
      {" ann", {"Jo Ann"}},  // a leading blank must match a blank
      {"IVAN@", {"Ivan"}},
      {"nobody", {}},
      {"", {"Channel Bot", "Ivan", "Jo Ann", "Petr"}},
  };
  // All queries run on one cubit, so each must filter the full list and not the previous result:
  // after "nobody" leaves no one, the empty query brings back all four.
  for (const Case& c : cases) {
    f.cubit->searchUsers(c.query);
    EXPECT_EQ(names(f.cubit->state().filteredUsers), c.expected) << c.query.toStdString();
  }
}

TEST(DirectMessagesLoad, SortsByUnreadAndPresenceAndAsksForTheNewestDirectMessages) {
  DirectMessagesFixture f;
  f.people->people = {person(1, "Me", "me@x"), person(2, "alpha", "a@x"), person(3, "Zeta", "z@x"),
                      person(4, "Writer", "w@x"), person(5, "Gone", "g@x")};
  // Presences are keyed by email, not by user id. Users 1 and 4 have no entry at all and stay
  // idle, as does Zeta with her empty entry.
  f.people->presences = {{"a@x", presence(PresenceStatus::active)},
                         {"g@x", presence(PresenceStatus::offline)},
                         {"z@x", PresenceEntity{}}};  // no aggregated part: skipped
  f.holders.messages->answer = [](const MessagesRequestEntity&) {
    return conversation_testing::page({unreadDirect(7, 4, {1, 4})}, true, true);
  };
  // Connected before the load starts, so the list also catches the first change, the one that
  // turns the spinner on.
  QList<bool> pending;
  QObject::connect(f.cubit.get(), &CubitBase::stateChanged, [&] { pending.append(f.cubit->isUsersPending()); });
  await(f.cubit->getUsers());

  // Writer leads with the one unread message, 7. Then come alpha as active, Me and Zeta as idle in
  // name order, and Gone as offline.
  EXPECT_EQ(names(f.cubit->state().users), (QStringList{"Writer", "alpha", "Me", "Zeta", "Gone"}));
  EXPECT_EQ(names(f.cubit->state().filteredUsers), names(f.cubit->state().users));
  EXPECT_EQ(f.cubit->state().allMessages.size(), 1);
  EXPECT_TRUE(pending.first());
  EXPECT_FALSE(pending.last());
  EXPECT_FALSE(f.cubit->isUsersPending());

  ASSERT_EQ(f.holders.messages->pageRequests.size(), 1);
  const MessagesRequestEntity& asked = f.holders.messages->pageRequests.first();
  EXPECT_EQ(asked.numBefore, 1500);
  EXPECT_EQ(asked.numAfter, 0);
  // Checks that the narrow is there and has one entry before the next line reads it.
  ASSERT_TRUE(asked.narrow && asked.narrow->size() == 1);
  EXPECT_EQ(asked.narrow->first(), (MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("dm")}));
  ASSERT_EQ(f.people->usersAsked.size(), 1);
  // No id list in the request means everyone is asked for, and the fake then answers with all its
  // people.
  EXPECT_FALSE(f.people->usersAsked.first().has_value());
}

TEST(DirectMessagesLoad, FailuresEndTheSpinner) {
  DirectMessagesFixture f;
  f.people->people = {person(1, "Bea"), person(2, "Al")};
  // Messages and presences fail: the load still sorts by name.
  f.people->failPresences = true;
  // The return type must be written out: a lambda that only throws would otherwise be deduced to
  // return void.
  f.holders.messages->answer = [](const MessagesRequestEntity&) -> MessagesResponseEntity {
    throw std::runtime_error("no messages");
  };
  await(f.cubit->getUsers());
  EXPECT_EQ(names(f.cubit->state().users), (QStringList{"Al", "Bea"}));
  EXPECT_FALSE(f.cubit->isUsersPending());
  EXPECT_FALSE(f.cubit->hasUsersError());

  // The users fail: no spinner forever, an error mark, and a retry that recovers.
  f.people->failUsers = true;
  await(f.cubit->getUsers());
  EXPECT_FALSE(f.cubit->isUsersPending());
  EXPECT_TRUE(f.cubit->hasUsersError());
  f.people->failUsers = false;
  // The retry is not awaited here, so the test polls. It waits for both flags, because a cleared
  // error mark alone does not show that the load has ended.
  f.cubit->retry();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.cubit->hasUsersError() && !f.cubit->isUsersPending(); }));
  EXPECT_EQ(f.cubit->state().users.size(), 2) << "pending " << f.cubit->isUsersPending() << " error "
                                              << f.cubit->hasUsersError();
}

// A dialog starts the load and the user types before it answers: every list the load
// shows keeps to the search, which stays in force for the next keystrokes.
TEST(DirectMessagesLoad, ASearchTypedWhileLoadingHoldsThroughTheLoad) {
  DirectMessagesFixture f;
  f.people->people = {person(1, "Bea", "b@x"), person(2, "Al", "a@x"), person(3, "Alma", "alma@x")};
  f.people->hold = true;
  // The task starts running at the call and stops at the closed gate, so the search below falls in
  // the middle of the load.
  auto loading = f.cubit->getUsers();
  f.cubit->searchUsers(QStringLiteral("al"));
  QList<QStringList> shown;
  QObject::connect(f.cubit.get(), &CubitBase::stateChanged, [&] {
    // States without users are left out, since their filtered list is empty whatever the search
    // is.
    if (!f.cubit->state().users.isEmpty()) shown.append(names(f.cubit->state().filteredUsers));
  });
  // Cleared before release(), which opens only the gates that exist by then. A request made later
  // in the same load would otherwise wait at a new closed gate.
  f.people->hold = false;
  f.people->release();
  await(std::move(loading));
  ASSERT_FALSE(shown.isEmpty());
  for (const QStringList& list : shown) EXPECT_EQ(list.join(", ").toStdString(), "Al, Alma");
  f.cubit->searchUsers(QStringLiteral("alm"));
  EXPECT_EQ(names(f.cubit->state().filteredUsers), (QStringList{"Alma"}));
}

TEST(DirectMessagesLoad, TheLatestCallDecides) {
  DirectMessagesFixture f;
  f.people->people = {person(1, "Old")};
  f.people->hold = true;
  auto first = f.cubit->getUsers();
  f.people->people = {person(2, "New")};
  f.people->hold = false;
  // This second call meets an open gate and finishes while the first one is still held.
  await(f.cubit->getUsers());
  EXPECT_EQ(names(f.cubit->state().users), (QStringList{"New"}));
  // The older answer arrives last and is not used.
  f.people->people = {person(1, "Old")};
  // The fake reads its people after the gate opens, so the older call answers "Old" only because
  // the list was put back just above.
  f.people->release();
  await(std::move(first));
  EXPECT_EQ(names(f.cubit->state().users), (QStringList{"New"}));

  // An organization switch while loading drops the answer too.
  f.people->hold = true;
  // The people are still "Old" here, so an answer that was wrongly used would show in the last
  // check.
  auto switched = f.cubit->getUsers();
  AppConstants::selectedOrganizationId = 2;
  f.people->release();
  await(std::move(switched));
  EXPECT_EQ(names(f.cubit->state().users), (QStringList{"New"}));
}

TEST(UserListModel, KeystrokesInsertAndRemoveRowsWithoutAReset) {
  UserListModel model;
  QList<DmUserEntity> all;
  for (int i = 1; i <= 6; ++i) all.append(dm(i, QStringLiteral("U%1").arg(i)));
  model.apply(all);
  // The spies are made after the first fill, so its signals are not counted. They are never
  // cleared, and the counts below add up over the whole test.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);

  model.apply({all[1], all[4]});
  EXPECT_EQ(removed.size(), 3);  // the runs 6, 3-4 and 1
  // Putting back 1, 3-4 and 6 around the kept rows 2 and 5 takes one insert for each run.
  model.apply(all);
  EXPECT_EQ(inserted.size(), 3);
  EXPECT_EQ(moved.size(), 0);

  // A ticked row moves to the top in one move, and back down in one move.
  OrderedIdSet ticked{5};
  model.apply({all[4], all[0], all[1], all[2], all[3], all[5]}, ticked);
  EXPECT_EQ(moved.size(), 1);
  EXPECT_TRUE(model.data(model.index(0), UserListModel::CheckedRole).toBool());
  // Without a ticked set every row is unticked, which the last line checks on user 5, back at
  // index 4.
  model.apply(all);
  EXPECT_EQ(moved.size(), 2);
  EXPECT_EQ(resets.size(), 0);
  // Counting signals does not prove the rows right, so the final order is compared as well.
  QList<qint64> ids;
  for (const auto& row : model.rows()) ids << row.userId;
  EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(model.data(model.index(4), UserListModel::CheckedRole).toBool());
}
