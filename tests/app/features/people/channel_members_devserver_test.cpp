// The member lists against the development server: adding participants reloads
// them, a refusal shows the server's reason, and presence follows the live events.

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"

#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/channel_info/add_subscriber_dialog_state.h"
#include "features/channel_info/channel_members_info_cubit.h"
#include "features/direct_messages/direct_messages_cubit.h"
#include "features/info/member_details_model.h"
#include "i18n/locale_settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using testing_support::await;

namespace {

class ChannelMembersServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    // Has to run first, because the data source below is built on the client that the base fixture
    // provides.
    MessagesChainTest::SetUp();
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    cubit = std::make_unique<ChannelMembersInfoCubit>(std::make_shared<GetUsersUseCase>(users),
                                                      std::make_shared<GetAllPresencesUseCase>(users),
                                                      std::make_shared<AddSubscribersToChannelUseCase>(users));
  }
  // Keeps the order of the loaded members, which the tests compare as well as the ids.
  QList<qint64> shownIds() const {
    QList<qint64> out;
    for (const auto& u : cubit->loadedUsers()) out << u.userId;
    return out;
  }
  // Counts only POST requests, since the same path can be requested with other methods. The
  // comparison adds 1 for a match and 0 otherwise.
  int subscriptionPosts() {
    int n = 0;
    for (const QJsonObject& r : requestsTo(QStringLiteral("/api/v1/users/me/subscriptions"))) {
      n += r[QStringLiteral("method")].toString() == QLatin1String("POST");
    }
    return n;
  }

  std::unique_ptr<ChannelMembersInfoCubit> cubit;
};

}  // namespace

TEST_F(ChannelMembersServerTest, AddingTwoUsersReloadsTheMembers) {
  // "design": Iago 8, Desdemona 9, Cordelia 11, Prospero 13.
  await(cubit->getUsers({8, 9, 11, 13}));
  ASSERT_EQ(shownIds(), (QList<qint64>{8, 9, 11, 13}));
  const QList<DmUserEntity> all = await(cubit->getAllUsersForDialog());

  AddSubscriberToChannelDialogState dialog(QStringLiteral("design"), all, cubit->loadedUsers(), cubit.get());
  QList<qint64> offered;
  for (const auto& u : dialog.availableUsers()) offered << u.userId;
  // Members and the deactivated Yorick (16) are not offered.
  EXPECT_EQ(offered, (QList<qint64>{10, 12, 14, 15}));

  // Chosen in the order 12, 10, which is not the order of the ids. The reloaded list at the end,
  // with 12 before 10, shows that the order of choice is kept.
  dialog.toggle(12);
  dialog.toggle(10);
  // Spaces around the text and its case do not matter. One row remains, yet the count stays 2,
  // because the choice is kept apart from the visible rows.
  dialog.setSearchText(QStringLiteral("  POLON "));  // hides both chosen users
  EXPECT_EQ(dialog.users()->rowCount(), 1);
  EXPECT_EQ(dialog.selectedCount(), 2);

  // Drops the requests made while loading, so the count below covers only the two submits.
  server().clearRequests();
  // Created before submitting, so that the closing signal cannot be missed.
  QSignalSpy closed(&dialog, &AddSubscriberToChannelDialogState::closeRequested);
  dialog.submit();
  dialog.submit();  // a second press while the first runs sends nothing
  ASSERT_TRUE(closed.wait(5000));
  EXPECT_FALSE(dialog.isSubmitting());
  EXPECT_EQ(subscriptionPosts(), 1);
  // The dialog can close before the members are loaded again, so the list is waited for
  // separately: 4 members and 2 added make 6.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownIds().size() == 6; }));
  EXPECT_EQ(shownIds(), (QList<qint64>{8, 9, 11, 13, 12, 10}));
}

TEST_F(ChannelMembersServerTest, ARefusalShowsTheServersMessageAndKeepsTheChoice) {
  await(cubit->getUsers({8}));
  const QList<DmUserEntity> all = await(cubit->getAllUsersForDialog());
  // The name of 70 characters is over the server's limit of 60, which makes the server itself
  // refuse the request.
  AddSubscriberToChannelDialogState dialog(QString(70, QLatin1Char('x')), all, cubit->loadedUsers(), cubit.get());
  dialog.toggle(9);
  QSignalSpy closed(&dialog, &AddSubscriberToChannelDialogState::closeRequested);
  // Awaits the submission directly, so the error text is there when it returns. There is no
  // closing signal to wait for after a refusal.
  await(dialog.submitChoice());
  EXPECT_EQ(dialog.errorText(), QStringLiteral("Channel name too long (limit: 60 characters)."));
  EXPECT_FALSE(dialog.isSubmitting());
  EXPECT_EQ(dialog.selectedCount(), 1);
  EXPECT_EQ(closed.size(), 0);
  EXPECT_EQ(shownIds(), (QList<qint64>{8}));
}

// Every people view of the selected organization follows the server's presence
// events (the modern shape: several users in one event); another organization's
// event changes nothing. The members list follows renames and new avatars too.
TEST_F(ChannelMembersServerTest, PeopleViewsFollowPresenceEventsAndRenames) {
  real_time_testing::Harness harness;
  const qint64 organization = harness.addOrganization(server().baseUrl(), me);
  // Has to be set before the events arrive: the views take over presence only for the selected
  // organization.
  AppConstants::selectedOrganizationId = organization;
  auto service = harness.service();
  await(service->init());
  // Events pushed to the server reach the cubits only through this connection, so a failed one
  // ends the test here and not in a later timeout.
  ASSERT_TRUE(service->connection(organization) && service->connection(organization)->isActive());

  cubit->followPresence(service);
  await(cubit->getUsers({8, 9, 11}));
  MemberDetailsModel details;
  // The details get their user from the members cubit, so both the cubit and the user id are set
  // before the lookup.
  details.setMembersCubit(cubit.get());
  details.setUserId(9);
  await(details.lookUp());
  ASSERT_TRUE(details.hasUser());
  const QString textBefore = details.presenceText();
  auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
  DirectMessagesCubit direct(std::make_shared<GetAllPresencesUseCase>(users), std::make_shared<GetUsersUseCase>(users),
                             std::make_shared<GetMessagesUseCase>(repository));
  direct.followPresence(service);
  await(direct.getUsers());

  // Returns a copy, and a default entity when the id is absent, so a missing user shows up as a
  // failed comparison and not as an access to nothing.
  const auto memberOf = [](const QList<DmUserEntity>& list, qint64 id) {
    for (const auto& user : list) {
      if (user.userId == id) return user;
    }
    return DmUserEntity{};
  };
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // Another organization's event for the same user ids is ignored.
  Q_EMIT service->presenceEventsStream([&] {
    // The time now + 50 is used nowhere else in the test, so finding it on user 9 would prove that
    // the foreign event was applied.
    auto event = std::make_shared<PresenceEventEntity>(
        1, EventType::presence, 9, PresenceEntity{PresenceDetailEntity{PresenceStatus::active, now + 50}, std::nullopt});
    event->organizationId = organization + 1;
    return event;
  }());
  EXPECT_NE(memberOf(cubit->loadedUsers(), 9).presenceTimestamp, now + 50);

  // User 9 has equal times and counts as active at now. User 11 was last active 900 seconds ago
  // but idle 60 seconds ago, so the later idle time decides: idle, at now - 60.
  server().pushEvent({{"type", "presence"},
                      {"presences", QJsonObject{{"9", QJsonObject{{"active_timestamp", now}, {"idle_timestamp", now}}},
                                                {"11", QJsonObject{{"active_timestamp", now - 900},
                                                                   {"idle_timestamp", now - 60}}}}}});
  // Both users come in one event, so once user 11 has changed, user 9 can be checked without
  // another wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return memberOf(cubit->loadedUsers(), 11).presenceTimestamp == now - 60; }, 10000));
  EXPECT_EQ(memberOf(cubit->loadedUsers(), 9).presenceStatus, PresenceStatus::active);
  EXPECT_EQ(memberOf(cubit->loadedUsers(), 9).presenceTimestamp, now);
  EXPECT_EQ(memberOf(cubit->loadedUsers(), 11).presenceStatus, PresenceStatus::idle);
  // Presence changes the existing rows in place and adds none.
  EXPECT_EQ(cubit->members()->rowCount(), 3);
  EXPECT_NE(details.presenceText(), textBefore);
  // The expected text comes from the same function and the current translations, so the check
  // holds in any language.
  EXPECT_EQ(details.presenceText(), memberPresenceText(LocaleSettings::instance().translations(),
                                                       memberOf(cubit->loadedUsers(), 9)));
  EXPECT_EQ(memberOf(direct.state().users, 9).presenceStatus, PresenceStatus::active);
  EXPECT_EQ(memberOf(direct.state().users, 11).presenceTimestamp, now - 60);

  // A member's new name and avatar reach the list and the details as they change.
  const QString avatar = server().baseUrl() + QStringLiteral("/user_avatars/renamed-9.png");
  server().pushEvent({{"type", "realm_user"},
                      {"op", "update"},
                      {"person", QJsonObject{{"user_id", 9}, {"full_name", "Renamed Nine"}}}});
  // Sent after the rename, so once the avatar has arrived the new name must be there too. Each
  // event carries one field, and the second must not undo the first.
  server().pushEvent({{"type", "realm_user"},
                      {"op", "update"},
                      {"person", QJsonObject{{"user_id", 9}, {"avatar_url", avatar}}}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return memberOf(cubit->loadedUsers(), 9).avatarUrl == avatar; }, 10000));
  EXPECT_EQ(memberOf(cubit->loadedUsers(), 9).fullName, QStringLiteral("Renamed Nine"));
  // User 11 was not part of the renames, so the name must still equal the one the other cubit
  // loaded on its own.
  EXPECT_EQ(memberOf(cubit->loadedUsers(), 11).fullName, memberOf(direct.state().users, 11).fullName);
  EXPECT_EQ(cubit->members()->rowCount(), 3);

  AppConstants::selectedOrganizationId.reset();
  // Awaited so that the connection has ended before the local harness and cubits are destroyed.
  await(service->closeConnection(organization));
}
