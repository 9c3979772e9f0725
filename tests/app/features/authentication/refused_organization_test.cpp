// An organization whose server refuses its credentials on the event connection
// is signed out once: in the background it loses its credentials and its
// connection while the selected one goes on; the selected one signs out as by
// the user. Two development servers stand for two organizations.

#include "auth_fixture.h"

#include "../../services/real_time/real_time_harness.h"

#include "features/real_time/real_time_cubit.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace real_time_testing;
using testing_support::await;
using testing_support::DevServer;
using testing_support::waitUntil;

namespace {

int requestCount(const DevServer& server) { return int(server.requests().size()); }

bool hasToken(const InMemoryTokenStorage& tokens, const QString& scope) {
  return tokens.entries().contains(SecureTokenStorage::entryKey(SecureTokenStorage::kTokenKind, scope));
}

class RefusedOrganizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    selected = harness.addOrganization(one.baseUrl(), one.user());
    background = harness.addOrganization(two.baseUrl(), two.user());
    AppConstants::selectedOrganizationId = selected;
    AppConstants::baseUrl = one.baseUrl();
    parts.emplace(harness.tokens);
    service = harness.service();
    auth = parts->cubit(service);
    realTime = std::make_shared<RealTimeCubit>(service);
    await(service->init());
    ASSERT_TRUE(service->connection(selected)->isActive());
    ASSERT_TRUE(service->connection(background)->isActive());
  }
  void TearDown() override {
    realTime->close();
    for (qint64 id : {selected, background}) await(service->closeConnection(id));
  }

  // The server answers the organization's next poll with 401.
  void refuse(const DevServer& server) {
    await(harness.tokens->saveToken(server.baseUrl(), server.user().email, QStringLiteral("revoked")));
  }

  auth_testing::SavedCurrentOrganization saved;
  DevServer one{DevServer::Options{{}, 0.3, {}}};
  DevServer two{DevServer::Options{{}, 0.3, {}}};
  Harness harness;
  qint64 selected = 0;
  qint64 background = 0;
  std::optional<auth_testing::AuthParts> parts;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<AuthCubit> auth;
  std::shared_ptr<RealTimeCubit> realTime;
};

}  // namespace

TEST_F(RefusedOrganizationTest, ABackgroundOrganizationIsSignedOutOnce) {
  QList<qint64> signOuts;
  QObject::connect(service.get(), &MultiPollingService::organizationSignedOut,
                   [&](qint64 id, const QString&) { signOuts.append(id); });
  refuse(two);
  ASSERT_TRUE(waitUntil([&] { return !hasToken(*harness.tokens, two.baseUrl()); }));
  EXPECT_EQ(signOuts, QList<qint64>{background});
  EXPECT_TRUE(service->isSignedOut(background));
  EXPECT_EQ(service->connection(background), nullptr);
  ASSERT_TRUE(waitUntil([&] { return realTime->state().connections.value(background).signedOut; }));

  // Nothing asks the signed-out server again, repairs included; the selected
  // organization stays signed in and connected.
  two.clearRequests();
  await(realTime->ensureConnection());
  // The selected organization polls again meanwhile.
  const int polled = requestCount(one);
  ASSERT_TRUE(waitUntil([&] { return requestCount(one) > polled; }));
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(requestCount(two), 0) << QJsonDocument(two.requests()).toJson().toStdString();
  EXPECT_EQ(signOuts.size(), 1);
  EXPECT_FALSE(service->isSignedOut(selected));
  EXPECT_TRUE(hasToken(*harness.tokens, one.baseUrl()));
  EXPECT_TRUE(service->connection(selected)->isActive());
  EXPECT_FALSE(realTime->state().connections.value(selected).signedOut);

  // Signed in again, it connects and the mark goes.
  await(harness.tokens->saveToken(two.baseUrl(), two.user().email, two.user().apiKey));
  await(service->addConnection(background, two.baseUrl()));
  EXPECT_FALSE(service->isSignedOut(background));
  EXPECT_EQ(realTime->state().connections.value(background), (ConnectionEntity{background, ConnectionStatus::active}));
}

TEST_F(RefusedOrganizationTest, TheSelectedOrganizationSignsOutAsByTheUser) {
  refuse(one);
  ASSERT_TRUE(waitUntil([&] { return !hasToken(*harness.tokens, one.baseUrl()); }));
  ASSERT_TRUE(waitUntil([&] { return !auth->state().isPending; }));
  EXPECT_FALSE(auth->state().isAuthorized);
  EXPECT_TRUE(service->isSignedOut(selected));
  EXPECT_EQ(service->connection(selected), nullptr);
  // The other organization goes on.
  EXPECT_TRUE(hasToken(*harness.tokens, two.baseUrl()));
  EXPECT_TRUE(service->connection(background)->isActive());
}
