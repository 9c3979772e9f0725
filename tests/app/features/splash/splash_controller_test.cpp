// Where the splash screen sends the user: by the stored organizations once
// the delay is over and the list has been read.

#include "../notifications/notification_fakes.h"
#include "../../services/real_time/real_time_harness.h"

#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/splash/splash_controller.h"
#include "support/await.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace notification_testing;
using testing_support::waitUntil;

namespace {

struct SplashFixture {
  real_time_testing::Harness harness;
  std::shared_ptr<MultiPollingService> service = harness.service();

  std::unique_ptr<OrganizationsCubit> cubit() {
    return std::make_unique<OrganizationsCubit>(std::make_shared<WatchOrganizationsUseCase>(harness.organizations),
                                                nullptr, nullptr, nullptr, nullptr, service,
                                                std::make_shared<FakeProfileCubit>(), nullptr);
  }
};

// A timer started after the splash's, longer than its delay, has fired: the
// splash's delay is over and handled.
bool splashDelayPassed(int milliseconds) {
  QObject context;
  bool fired = false;
  QTimer::singleShot(milliseconds, &context, [&fired] { fired = true; });
  return waitUntil([&fired] { return fired; });
}

QStringList routesAfterStart(SplashController& splash) {
  QSignalSpy finished(&splash, &SplashController::finished);
  splash.start();
  EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
  // Nothing more comes later.
  EXPECT_TRUE(testing_support::drainEvents());
  QStringList routes;
  for (const auto& args : finished) routes << args.at(0).toString();
  return routes;
}

TEST(SplashControllerTest, GoesByTheStoredOrganizations) {
  for (int stored : {0, 1}) {
    SCOPED_TRACE(stored);
    SplashFixture f;
    if (stored) f.harness.addOrganization("https://one.tavrel.test");
    auto organizations = f.cubit();
    SplashController splash;
    splash.setDelay(30);
    splash.setOrganizations(organizations.get());
    EXPECT_EQ(routesAfterStart(splash), QStringList{stored ? "/messenger" : "/paste-base-url"});
    organizations->close();
  }
}

TEST(SplashControllerTest, AListReadAfterTheDelayDecidesThen) {
  SplashFixture f;
  f.harness.addOrganization("https://one.tavrel.test");
  SplashController splash;
  splash.setDelay(10);
  QSignalSpy finished(&splash, &SplashController::finished);
  splash.start();
  ASSERT_TRUE(splashDelayPassed(60));
  EXPECT_TRUE(finished.isEmpty());

  // The holder starts reading only now, well after the delay.
  auto organizations = f.cubit();
  splash.setOrganizations(organizations.get());
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
  EXPECT_EQ(finished.takeFirst().at(0).toString(), "/messenger");

  // Later states change nothing.
  f.harness.addOrganization("https://two.tavrel.test");
  ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations.size() == 2; }));
  EXPECT_TRUE(finished.isEmpty());
  organizations->close();
}

// A list that never arrives must not leave the user on the splash: after the
// fallback time the link entry opens, and the wait is logged as an error.
TEST(SplashControllerTest, AListThatNeverArrivesFallsBackToTheLinkEntry) {
  SplashController splash;
  splash.setDelay(10);
  // Long enough that a busy machine's short wait does not reach it.
  splash.setFallbackDelay(1000);
  QSignalSpy finished(&splash, &SplashController::finished);
  splash.start();
  ASSERT_TRUE(splashDelayPassed(50));
  EXPECT_TRUE(finished.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
  EXPECT_EQ(finished.takeFirst().at(0).toString(), "/paste-base-url");
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_TRUE(finished.isEmpty());
}

}  // namespace
