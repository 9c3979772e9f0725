// Organizations: unread ids of servers whose ids collide, overlapping switches,
// an overtaken sign-in refresh, adding and the three kinds of removal.

#include "../authentication/auth_fixture.h"
#include "../notifications/notification_fakes.h"
#include "../../services/real_time/real_time_harness.h"

#include "data/messages/dto/message_dto.h"
#include "services/organizations/organization_switcher_service.h"

#include "support/await.h"
#include "support/devserver.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using auth_testing::SavedCurrentOrganization;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Makes the organization current as the real switcher does, without the sign-in
// refresh; the switch to `slowFailing` waits and then fails.
class RecordingSwitcher : public OrganizationSwitcherService {
 public:
  // The override below does not call the base version, so the null first argument and the callback
  // that returns null play no part in a recorded switch.
  RecordingSwitcher() : OrganizationSwitcherService(nullptr, [] { return nullptr; }) {}
  // A QCoro task starts running at once, so everything up to the timer happens inside the caller's
  // call. The globals therefore already name the new organization when the caller gets the task
  // back, even for a switch that fails later.
  QCoro::Task<> selectOrganization(OrganizationEntity organization) override {
    // Recorded before any wait or throw, so failed switches are counted too.
    switches.append(organization.id);
    AppConstants::baseUrl = organization.baseUrl;
    AppConstants::selectedOrganizationId = organization.id;
    if (organization.id == slowFailing) {
      QTimer timer;
      timer.start(150);
      co_await timer;
      throw std::runtime_error("not signed in");
    }
  }
  QList<qint64> switches;
  qint64 slowFailing = -1;
};

// Goes through the DTO's JSON parsing instead of filling an entity by hand. Two calls with the
// same id and sender give equal content, which lets messages of different servers collide on their
// id.
MessageEntity otherMessage(qint64 id, qint64 senderId) {
  return MessageDto::fromJson(JsonReader(QJsonObject{
                                  {"id", id}, {"is_me_message", false}, {"content", "<p>x</p>"}, {"sender_id", senderId},
                                  {"sender_full_name", "Othello"}, {"display_recipient", "general"}, {"type", "stream"},
                                  {"stream_id", 1}, {"subject", "t"}, {"timestamp", 1700000000}, {"reactions", QJsonArray()},
                                  {"recipient_id", 20}}))
      .toEntity();
}

class OrganizationsSwitchingTest : public ::testing::Test {
 protected:
  // Index and port run in step: ids[0] is port 1, ids[1] port 2 and ids[2] port 3. The tests rely
  // on this when they compare base URLs.
  void SetUp() override {
    // Unreachable loopback ports: the own-user reload after a switch fails at once.
    for (int port : {1, 2, 3}) ids.append(harness.addOrganization(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    // The two globals and the saved preference agree on ids[0] before the cubit is built, so each
    // test starts with the first organization as the current one.
    AppConstants::baseUrl = "http://127.0.0.1:1";
    AppConstants::selectedOrganizationId = ids[0];
    preferences = std::make_shared<PreferenceStore>(harness.dir.filePath("preferences.ini"));
    preferences->setInt("selectedOrganizationId", ids[0]);
    auto client = DioFactory::build("", harness.tokens);
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    profile = std::make_shared<ProfileCubit>(std::make_shared<GetOwnUserUseCase>(users), nullptr, nullptr, nullptr);
    service = harness.service();
    cubit = std::make_shared<OrganizationsCubit>(
        std::make_shared<WatchOrganizationsUseCase>(harness.organizations),
        std::make_shared<AddOrganizationUseCase>(harness.organizations),
        std::make_shared<GetOrganizationSettingsUseCase>(harness.organizations),
        std::make_shared<RemoveOrganizationUseCase>(harness.organizations), switcher, service, profile, preferences);
    // The list reaches the cubit through a watch, not through its constructor, so the tests may
    // index organizations[0] to [2] only after this wait. A fatal failure here makes GoogleTest
    // skip the test body.
    ASSERT_TRUE(waitUntil([&] { return cubit->state().organizations.size() == 3; }));
  }
  void TearDown() override { cubit->close(); }

  // Keeps the order of the state, so comparing with a list checks the order of the organizations
  // as well as their ids.
  QList<qint64> listed() const {
    QList<qint64> out;
    for (const auto& o : cubit->state().organizations) out.append(o.id);
    return out;
  }

  // Declared first, so it is constructed before SetUp changes the AppConstants globals and
  // destroyed after the other members.
  SavedCurrentOrganization saved;
  real_time_testing::Harness harness;
  QList<qint64> ids;
  std::shared_ptr<PreferenceStore> preferences;
  std::shared_ptr<ProfileCubit> profile;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<RecordingSwitcher> switcher = std::make_shared<RecordingSwitcher>();
  std::shared_ptr<OrganizationsCubit> cubit;
};

TEST_F(OrganizationsSwitchingTest, UnreadIdsStayWithTheirOwnServer) {
  // Emits on the service directly, without a connection or a polling queue. The expectations
  // follow with no wait, so the cubit has to handle these signals synchronously.
  const auto deliver = [&](qint64 organizationId, qint64 messageId, QStringList flags = {}) {
    auto event = std::make_shared<MessageEventEntity>(messageId, EventType::message, otherMessage(messageId, 10), flags);
    event->organizationId = organizationId;
    Q_EMIT service->messageEventsStream(event);
  };
  deliver(ids[0], 7);
  deliver(ids[1], 7);
  deliver(ids[1], 8, {"read"});  // arrives read: not unread
  // Names message 7 for the second server only. That server's unread set goes from {7} to empty,
  // since 8 was never added, while the first server's own 7 must stay.
  auto read = std::make_shared<UpdateMessageFlagsEventEntity>(1, EventType::updateMessageFlags, UpdateMessageFlagsOp::add,
                                                              MessageFlag::read, QList<qint64>{7}, false);
  read->organizationId = ids[1];
  Q_EMIT service->messageFlagsEventsStream(read);
  EXPECT_EQ(cubit->state().organizations[0].unreadMessages.toList(), QList<qint64>{7});
  EXPECT_TRUE(cubit->state().organizations[1].unreadMessages.isEmpty());
}

TEST_F(OrganizationsSwitchingTest, ViewsSeeTheNewIdOnlyOnceTheServicesPointToItsServer) {
  // Views reload on the selected id; asked earlier, they would load the old server's data.
  QStringList baseUrlsAtNewId;
  // Notes the base URL as it is at the moment of each state change that shows the new id. Reading
  // it after the switch would not reveal a state that was published too early.
  QObject::connect(cubit.get(), &CubitBase::stateChanged, cubit.get(), [&] {
    if (cubit->state().selectedOrganizationId == ids[1]) baseUrlsAtNewId.append(AppConstants::baseUrl);
  });
  await(cubit->selectOrganization(cubit->state().organizations[1]));
  // Must be fatal: first() below may not be called on an empty list.
  ASSERT_FALSE(baseUrlsAtNewId.isEmpty());
  EXPECT_EQ(baseUrlsAtNewId.first(), "http://127.0.0.1:2");
}

TEST_F(OrganizationsSwitchingTest, AFailedSwitchOvertakenByANewerOneKeepsTheNewer) {
  switcher->slowFailing = ids[1];
  // Deliberately not awaited: the call runs up to the switcher's 150 ms timer and returns, which
  // leaves this switch open while the next one starts.
  auto first = cubit->selectOrganization(cubit->state().organizations[1]);
  // The new id is shown while the switch is still pending, so a failure has something to undo.
  EXPECT_EQ(cubit->state().selectedOrganizationId, ids[1]);
  await(cubit->selectOrganization(cubit->state().organizations[2]));
  // The older switch fails only now, after the newer one is complete. Undoing it blindly would
  // bring back ids[0], the selection from before it started. The task must be finished before the
  // expectations, and it is moved because it cannot be copied.
  await(std::move(first));
  EXPECT_EQ(cubit->state().selectedOrganizationId, ids[2]);
  EXPECT_EQ(AppConstants::selectedOrganizationId, ids[2]);

  // Alone, the same failure brings the previous selection back.
  await(cubit->selectOrganization(cubit->state().organizations[1]));
  // The selection to restore is the one held when this switch began, now ids[2] and no longer the
  // ids[0] of the start.
  EXPECT_EQ(cubit->state().selectedOrganizationId, ids[2]);
  // Selecting the selected one does nothing.
  const auto before = switcher->switches.size();
  await(cubit->selectOrganization(cubit->state().organizations[2]));
  EXPECT_EQ(switcher->switches.size(), before);
}

TEST_F(OrganizationsSwitchingTest, RemovalsMoveTheSelectionOnlyAwayFromTheRemovedOne) {
  // The third of three while the second is selected: the second stays selected.
  await(cubit->selectOrganization(cubit->state().organizations[1]));
  // RecordingSwitcher writes no preferences, so the saved id is brought in line by hand.
  preferences->setInt("selectedOrganizationId", ids[1]);
  // From here on the list holds only the switches that removals cause: none for the first removal,
  // one for the second, and still one after the third.
  switcher->switches.clear();
  await(cubit->removeOrganization(ids[2]));
  EXPECT_TRUE(switcher->switches.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return listed() == (QList<qint64>{ids[0], ids[1]}); }));
  EXPECT_EQ(cubit->state().selectedOrganizationId, ids[1]);
  EXPECT_EQ(AppConstants::selectedOrganizationId, ids[1]);
  EXPECT_EQ(preferences->optInt("selectedOrganizationId"), ids[1]);

  // The selected second of two: the other becomes selected and current before the deletion.
  await(cubit->removeOrganization(ids[1]));
  EXPECT_EQ(switcher->switches, QList<qint64>{ids[0]});
  ASSERT_TRUE(waitUntil([&] { return listed() == QList<qint64>{ids[0]}; }));
  EXPECT_EQ(cubit->state().selectedOrganizationId, ids[0]);
  EXPECT_EQ(AppConstants::selectedOrganizationId, ids[0]);
  // The saved id named the removed organization, so it has to go. The recording switcher does not
  // save ids[0] in its place, which is why the key is absent here.
  EXPECT_FALSE(preferences->contains("selectedOrganizationId"));

  // The only one: nothing is selected, in the state or for the services.
  preferences->setInt("selectedOrganizationId", ids[0]);
  await(cubit->removeOrganization(ids[0]));
  EXPECT_EQ(switcher->switches.size(), 1);
  ASSERT_TRUE(waitUntil([&] { return cubit->state().organizations.isEmpty(); }));
  EXPECT_EQ(cubit->state().selectedOrganizationId, std::nullopt);
  EXPECT_EQ(AppConstants::selectedOrganizationId, std::nullopt);
  EXPECT_TRUE(AppConstants::baseUrl.isEmpty());
  EXPECT_FALSE(preferences->contains("selectedOrganizationId"));
}

class OrganizationsAddingTest : public testing_support::DevServerTest {
 protected:
  SavedCurrentOrganization saved;
};

// The organization just added becomes the selected one.
TEST_F(OrganizationsAddingTest, AddsAndSelectsAndIgnoresAnUnreachableServer) {
  real_time_testing::Harness harness;
  // Starts with nothing selected, so the selection checked below can only come from the adding.
  AppConstants::selectedOrganizationId.reset();
  auto profile = std::make_shared<notification_testing::FakeProfileCubit>();
  OrganizationsCubit cubit(std::make_shared<WatchOrganizationsUseCase>(harness.organizations),
                           std::make_shared<AddOrganizationUseCase>(harness.organizations),
                           std::make_shared<GetOrganizationSettingsUseCase>(harness.organizations),
                           std::make_shared<RemoveOrganizationUseCase>(harness.organizations),
                           std::make_shared<RecordingSwitcher>(), harness.service(), profile, nullptr);
  // The leading space and the trailing slash must both be gone from the stored address, which is
  // compared with the plain base URL below.
  await(cubit.addOrganization(" " + server().baseUrl() + "/"));
  ASSERT_TRUE(waitUntil([&] { return cubit.state().organizations.size() == 1; }));
  EXPECT_EQ(cubit.state().organizations[0].baseUrl, server().baseUrl());
  // Only an address was passed in, so the name has to come from the server's settings.
  EXPECT_EQ(cubit.state().organizations[0].name, "Tavrel Demo");
  EXPECT_TRUE(waitUntil([&] { return cubit.state().selectedOrganizationId == cubit.state().organizations[0].id; }));

  await(cubit.addOrganization("http://127.0.0.1:1"));
  // Delivers events that are still queued, so that a wrongly added organization would have a
  // chance to show up before the count.
  QCoreApplication::processEvents();
  EXPECT_EQ(cubit.state().organizations.size(), 1);
  cubit.close();
}

// Reads of one organization's credentials take a while.
class SlowScopeStore : public InMemorySecureStore {
 public:
  // The key is taken by value, so the coroutine still owns it when it resumes after the timer.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (key.contains(slowScope)) {
      QTimer timer;
      timer.start(150);
      co_await timer;
    }
    co_return co_await InMemorySecureStore::read(key);
  }
  QString slowScope;
};

TEST(AuthRefreshTest, ARefreshOvertakenByANewerSwitchEmitsNothing) {
  SavedCurrentOrganization saved;
  auto store = std::make_shared<SlowScopeStore>();
  // Matches keys that contain port 1's address but not those with port 2, so only the first
  // organization's reads are slow.
  store->slowScope = "127.0.0.1:1";
  auth_testing::AuthParts parts(std::make_shared<SecureTokenStorage>(store));
  const auto one = await(AddOrganizationUseCase(parts.organizations).call({"One", "", "http://127.0.0.1:1", {}}));
  const auto two = await(AddOrganizationUseCase(parts.organizations).call({"Two", "", "http://127.0.0.1:2", {}}));
  // Only the second organization has a token, so being authorized at the end has to come from the
  // second switch.
  await(parts.tokens->saveToken("http://127.0.0.1:2", "a@b.c", "k"));
  auto cubit = parts.cubit();
  OrganizationSwitcherService switcher(parts.preferences, [&] { return cubit; });

  // Left open while its refresh waits on the slow read, so that the second switch overtakes it.
  auto slow = switcher.selectOrganization(one);
  int emits = 0;
  await(switcher.selectOrganization(two));
  // Connected only after the newer switch is complete, so its own emissions are not counted and
  // each one counted comes from the overtaken refresh.
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] { ++emits; });
  await(std::move(slow));
  EXPECT_EQ(emits, 0);
  EXPECT_TRUE(cubit->state().isAuthorized);
  EXPECT_EQ(cubit->state().selectedOrganization->id, two.id);
  EXPECT_EQ(AppConstants::baseUrl, "http://127.0.0.1:2");
}

}  // namespace
