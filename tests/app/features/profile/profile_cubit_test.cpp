// The own profile: loading the user with its status, presence reports sent only
// on a change, and a status change that the server refuses.

#include "core/config/app_constants.h"
#include "core/network/http_client.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/profile/profile_cubit.h"

#include "support/await.h"
#include "support/devserver.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

class ProfileCubitTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    BaseOptions options;
    options.baseUrl = server().baseUrl() + "/api/v1";
    options.headers.set("Authorization", server().user().authorization());
    auto repository =
        std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(std::make_shared<HttpClient>(options)));
    cubit = std::make_unique<ProfileCubit>(
        std::make_shared<GetOwnUserUseCase>(repository), std::make_shared<UpdatePresenceUseCase>(repository),
        std::make_shared<GetUserStatusUseCase>(repository), std::make_shared<UpdateMyStatusUseCase>(repository));
  }

  int presenceReports() {
    int count = 0;
    for (const QJsonValue& r : server().requests()) count += r["path"].toString() == "/api/v1/users/me/presence";
    return count;
  }

  std::unique_ptr<ProfileCubit> cubit;
};

TEST_F(ProfileCubitTest, LoadsTheUserAndReportsPresenceOnlyWhenItChanges) {
  int states = 0;
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] { ++states; });
  await(cubit->getOwnUser());
  ASSERT_TRUE(cubit->state().user);
  EXPECT_EQ(cubit->state().user->userId, 8);
  // Iago has set no status: an empty answer leaves the user without one.
  EXPECT_FALSE(cubit->state().user->status.has_value());
  EXPECT_EQ(states, 2);  // the user, then the user after the status answer

  const auto report = [&](PresenceStatus status) {
    UpdatePresenceRequestEntity request;
    request.lastUpdateId = 123;  // never sent: the stored id goes instead
    request.status = status;
    await(cubit->updatePresence(request));
  };
  report(PresenceStatus::idle);  // the status at start: nothing sent
  EXPECT_EQ(presenceReports(), 0);
  report(PresenceStatus::active);
  report(PresenceStatus::active);
  EXPECT_EQ(presenceReports(), 1);
  EXPECT_EQ(server().requests().last()["query"]["last_update_id"].toString(), "-1");
  // The id the server returned goes with the next report.
  const qint64 returned = cubit->lastPresenceUpdateId();
  EXPECT_GT(returned, 0);
  report(PresenceStatus::idle);
  EXPECT_EQ(presenceReports(), 2);
  EXPECT_EQ(server().requests().last()["query"]["last_update_id"].toString(), QString::number(returned));
}

TEST_F(ProfileCubitTest, AStatusChangeShowsAtOnceAndIsUndoneWhenRefused) {
  UpdateMyStatusRequestEntity change;
  change.statusText = QString(70, QLatin1Char('x'));  // longer than the server allows
  await(cubit->updateStatus(change));  // no user yet: nothing sent
  await(cubit->getOwnUser());
  // The user may have no status at all.
  const auto shownText = [&] {
    const auto& status = cubit->state().user->status;
    return status ? status->statusText.value_or(QString()) : QString();
  };
  const QString before = shownText();
  QStringList seen;
  QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] { seen.append(shownText()); });
  EXPECT_ANY_THROW(await(cubit->updateStatus(change)));
  EXPECT_EQ(seen, (QStringList{QString(70, QLatin1Char('x')), before}));
}

TEST_F(ProfileCubitTest, ALoadOvertakenByAnOrganizationSwitchIsDropped) {
  const auto previous = AppConstants::selectedOrganizationId;
  AppConstants::selectedOrganizationId = 1;
  auto load = cubit->getOwnUser();  // the request is on its way
  AppConstants::selectedOrganizationId = 2;
  await(std::move(load));
  EXPECT_FALSE(cubit->state().user.has_value());

  // Loaded in organization 2, a refused status change after a switch leaves the
  // state alone: the restored user would belong to the other organization.
  await(cubit->getOwnUser());
  ASSERT_TRUE(cubit->state().user);
  UpdateMyStatusRequestEntity change;
  change.statusText = QString(70, QLatin1Char('x'));
  auto refused = cubit->updateStatus(change);
  AppConstants::selectedOrganizationId = 3;
  EXPECT_ANY_THROW(await(std::move(refused)));
  EXPECT_EQ(cubit->state().user->status->statusText.value_or(""), QString(70, QLatin1Char('x')));
  AppConstants::selectedOrganizationId = previous;
}

// The own user begun while the splash shows is the shell's start: taken once, with no
// second request; a later start, or one after a sign-out, asks again.
TEST_F(ProfileCubitTest, AnEarlyLoadIsTakenOnceByTheStartingShell) {
  const auto previous = AppConstants::selectedOrganizationId;
  AppConstants::selectedOrganizationId = 1;
  const auto ownUserRequests = [&] {
    int count = 0;
    for (const QJsonValue& r : server().requests()) count += r["path"].toString() == "/api/v1/users/me";
    return count;
  };
  server().clearRequests();
  server().delayPath(QStringLiteral("/api/v1/users/me"), 150);
  cubit->loadEarly();
  cubit->loadEarly();  // once
  await(cubit->getOwnUserAtStart());
  ASSERT_TRUE(cubit->state().user);
  EXPECT_EQ(cubit->state().user->email, server().user().email);
  EXPECT_EQ(ownUserRequests(), 1);
  await(cubit->getOwnUserAtStart());
  EXPECT_EQ(ownUserRequests(), 2);

  cubit->loadEarly();
  cubit->forgetUser();
  await(cubit->getOwnUserAtStart());
  EXPECT_TRUE(testing_support::waitUntil([&] { return ownUserRequests() == 4; }));
  AppConstants::selectedOrganizationId = previous;
}

}  // namespace
