// The channel members holder against fakes: what it asks for, reloads after an
// addition, and how a failed load ends.

#include "features/channel_info/channel_members_info_cubit.h"
#include "support/await.h"

#include "people_fakes.h"

#include <gtest/gtest.h>

#include <QTest>

using people_testing::person;
using people_testing::presence;
using testing_support::await;

namespace {

// Puts a ChannelMembersInfoCubit on three use cases that share one fake repository, so a test sets
// the answers on `people`, awaits a call on the cubit and then reads from the same fake what was
// asked. `people` has to stay declared before `cubit`: members are initialised in order of
// declaration, and the cubit's initialiser passes that pointer on.
struct ChannelMembersFixture {
  conversation_testing::Holders holders;  // selects organization 1
  std::shared_ptr<people_testing::PeopleRepository> people = std::make_shared<people_testing::PeopleRepository>();
  std::unique_ptr<ChannelMembersInfoCubit> cubit = std::make_unique<ChannelMembersInfoCubit>(
      std::make_shared<GetUsersUseCase>(people), std::make_shared<GetAllPresencesUseCase>(people),
      std::make_shared<AddSubscribersToChannelUseCase>(people));

  ChannelMembersFixture() {
    for (qint64 id : {3, 7, 9}) people->people.append(person(id, QStringLiteral("P%1").arg(id)));
  }
  // Keeps the order of the loaded list, so comparing with {3, 7, 9} checks the order as well as
  // the ids.
  QList<qint64> shownIds() const {
    QList<qint64> out;
    for (const auto& u : cubit->loadedUsers()) out << u.userId;
    return out;
  }
};

}  // namespace

TEST(ChannelMembersInfoCubit, EmptyIdsAskForNothing) {
  ChannelMembersFixture f;
  await(f.cubit->getUsers({}));
  EXPECT_TRUE(f.cubit->isLoaded());
  EXPECT_TRUE(f.cubit->loadedUsers().isEmpty());
  // An empty member list ends as loaded, not as loading, although neither users nor presences were
  // requested.
  EXPECT_TRUE(f.people->usersAsked.isEmpty());
  EXPECT_EQ(f.people->presencesAsked, 0);
}

TEST(ChannelMembersInfoCubit, PresencesAreMappedAndAMissingAggregateCountsAsIdle) {
  ChannelMembersFixture f;
  // Three cases in one load: user 3 has a full presence, user 7 an entry with nothing set, user 9
  // no entry. The last two must both end as idle.
  f.people->presences = {{"u3@test", presence(PresenceStatus::active, 111)}, {"u7@test", PresenceEntity{}}};
  await(f.cubit->getUsers({3, 7, 9}));
  ASSERT_TRUE(f.cubit->isLoaded());
  const auto users = f.cubit->loadedUsers();
  ASSERT_EQ(users.size(), 3);
  EXPECT_EQ(users[0].presenceStatus, PresenceStatus::active);
  EXPECT_EQ(users[0].presenceTimestamp, 111);
  EXPECT_EQ(users[1].presenceStatus, PresenceStatus::idle);  // entry without its aggregated part
  EXPECT_EQ(users[1].presenceTimestamp, 0);
  EXPECT_EQ(users[2].presenceStatus, PresenceStatus::idle);  // no entry
  EXPECT_EQ(f.cubit->members()->rowCount(), 3);
  ASSERT_EQ(f.people->usersAsked.size(), 1);
  EXPECT_EQ(f.people->usersAsked[0], (QList<qint64>{3, 7, 9}));
}

TEST(ChannelMembersInfoCubit, AdditionReloadsALoadedListWithTheNewIdsAppended) {
  ChannelMembersFixture f;
  await(f.cubit->getUsers({3, 7}));
  // User 7 is already listed and 9 is new. The addition sends both ids as given, while the reload
  // asks for 3, 7, 9 with 7 once.
  await(f.cubit->addSubscribersToChannel("design", {7, 9}));
  ASSERT_EQ(f.people->added.size(), 1);
  EXPECT_EQ(f.people->added[0].channelName, "design");
  EXPECT_EQ(f.people->added[0].userIds, (QList<qint64>{7, 9}));
  ASSERT_EQ(f.people->usersAsked.size(), 2);
  EXPECT_EQ(f.people->usersAsked[1], (QList<qint64>{3, 7, 9}));
  EXPECT_EQ(f.shownIds(), (QList<qint64>{3, 7, 9}));

  // Nothing is sent for no ids.
  await(f.cubit->addSubscribersToChannel("design", {}));
  EXPECT_EQ(f.people->added.size(), 1);
}

TEST(ChannelMembersInfoCubit, NoReloadWhileLoadingAndARefusalReachesTheCaller) {
  ChannelMembersFixture f;
  f.people->hold = true;
  auto loading = f.cubit->getUsers({3});
  EXPECT_TRUE(f.cubit->isLoading());
  // Clearing the flag does not finish the load already held, it lets later calls through. The
  // addition therefore completes while the list is still loading.
  f.people->hold = false;
  await(f.cubit->addSubscribersToChannel("design", {9}));
  EXPECT_EQ(f.people->usersAsked.size(), 1);
  f.people->release();
  await(std::move(loading));
  EXPECT_EQ(f.shownIds(), (QList<qint64>{3}));

  f.people->refusal = QStringLiteral("Not allowed for guest users");
  // The refusal comes out of the awaited call as an exception, and the count of user requests
  // stays at one because nothing was added.
  EXPECT_THROW(await(f.cubit->addSubscribersToChannel("design", {7})), ServerExceptionEntity);
  EXPECT_EQ(f.people->usersAsked.size(), 1);
}

TEST(ChannelMembersInfoCubit, AFailedLoadStopsLoadingAndTheLatestCallDecides) {
  ChannelMembersFixture f;
  f.people->failUsers = true;
  await(f.cubit->getUsers({3}));
  EXPECT_TRUE(f.cubit->isFailed());
  EXPECT_FALSE(f.cubit->isLoading());
  EXPECT_FALSE(f.cubit->errorText().isEmpty());
  f.people->failUsers = false;
  // retry() takes no ids, so the list {3} below shows that those of the failed call are used
  // again.
  f.cubit->retry();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.cubit->isLoaded(); }));
  EXPECT_EQ(f.shownIds(), (QList<qint64>{3}));

  // An older load that finishes last is not shown.
  f.people->hold = true;
  // The load of {3, 7} starts first and is held, the one of {9} starts later and completes.
  // Releasing the first afterwards must not replace 9.
  auto older = f.cubit->getUsers({3, 7});
  f.people->hold = false;
  await(f.cubit->getUsers({9}));
  f.people->release();
  await(std::move(older));
  EXPECT_EQ(f.shownIds(), (QList<qint64>{9}));
}
