// The HTTP clients of the event connections: each bound to its own
// organization's address and credentials, whichever organization is selected.

#include "real_time_harness.h"

#include "core/config/app_constants.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace real_time_testing;
using testing_support::await;
using testing_support::DevServerTest;

namespace {

TEST(PerOrganizationDioFactoryTest, ComposesTheRestRootFromTheOrigin) {
  // Only scheme, host and port survive: in the last row the path /json, the query and the fragment
  // all go, while port 9991 stays in front of /api/v1.
  const std::pair<const char*, const char*> cases[] = {
      {"https://chat.example.com", "https://chat.example.com/api/v1"},
      {"https://chat.example.com/", "https://chat.example.com/api/v1"},
      {"https://chat.example.com/team/chat", "https://chat.example.com/api/v1"},
      {"http://127.0.0.1:9991/json?x=1#top", "http://127.0.0.1:9991/api/v1"},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(PerOrganizationDioFactory::composeBaseUrl(stored), expected) << stored;
  }
  // With a session the path is swapped for /json, which the web session test below sees as
  // /json/events.
  EXPECT_EQ(OrgSessionIdInterceptor::withBasePath("http://127.0.0.1:9991/api/v1"), "http://127.0.0.1:9991/json");
}

class PerOrganizationClientTest : public DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    // baseUrl is shared by the whole process, so the old value is kept here and put back in
    // TearDown; otherwise later tests would run with the address set below.
    savedBaseUrl = AppConstants::baseUrl;
    // Another organization is selected all along.
    AppConstants::baseUrl = QStringLiteral("https://selected.example");
    // The same server under two origins stands for two organizations.
    first = server().baseUrl();
    // The trailing slash matters below: it must not double in the composed root, and a path is
    // appended straight to it.
    second = QStringLiteral("http://localhost:%1/").arg(server().port());
    await(tokens->saveToken(first, "iago@tavrel.test", server().user("iago@tavrel.test").apiKey));
    await(tokens->saveToken(second, "desdemona@tavrel.test", server().user("desdemona@tavrel.test").apiKey));
    // The selected organization gets a key of its own, so a client that followed the selection
    // would send the wrong credentials and fail the email checks.
    await(tokens->saveToken(AppConstants::baseUrl, "someone@else", "secret"));
  }
  void TearDown() override {
    AppConstants::baseUrl = savedBaseUrl;
    DevServerTest::TearDown();
  }

  // A body that is not JSON or has no email gives an empty string, so a comparison fails instead
  // of crashing.
  static QString emailOf(const HttpResponse& response) {
    return QJsonDocument::fromJson(response.body).object().value("email").toString();
  }

  QString savedBaseUrl;
  QString first;
  QString second;
  std::shared_ptr<InMemoryTokenStorage> tokens = std::make_shared<InMemoryTokenStorage>();
  PerOrganizationDioFactory factory;
};

TEST_F(PerOrganizationClientTest, EachClientSendsItsOwnOrganizationsCredentials) {
  const auto firstClient = factory.build(first, tokens, std::make_shared<NullLogSink>());
  const auto secondClient = factory.build(second, tokens, std::make_shared<NullLogSink>());
  EXPECT_EQ(firstClient->options().receiveTimeout, std::chrono::seconds(180));
  EXPECT_EQ(secondClient->options().baseUrl, QStringLiteral("http://localhost:%1/api/v1").arg(server().port()));

  // Both at once.
  auto a = firstClient->get("/users/me");
  auto b = secondClient->get("/users/me");
  // The answer names the account behind the key that was sent, so swapped or shared credentials
  // show up as the wrong address.
  EXPECT_EQ(emailOf(await(std::move(a))), "iago@tavrel.test");
  EXPECT_EQ(emailOf(await(std::move(b))), "desdemona@tavrel.test");

  // A full URL to another origin gets no credentials of the first organization.
  try {
    await(firstClient->get(second + "api/v1/users/me"));
    ADD_FAILURE() << "answered without credentials";
  } catch (const HttpException& error) {
    EXPECT_EQ(error.statusCode(), 401);
  }
}

TEST_F(PerOrganizationClientTest, WithAWebSessionEventCallsGoToTheWebRoot) {
  // SetUp already saved an API key for this address, so the test also shows that the session wins
  // when both are stored.
  await(tokens->saveSessionIdCookie(first, "session-1"));
  await(tokens->saveCsrfTokenCookie(first, "csrf-1"));
  const auto client = factory.build(first, tokens, std::make_shared<NullLogSink>());
  RequestOptions options;
  options.queryParameters = {{"queue_id", "q"}};
  // The outcome does not matter, as queue q was never registered here; only the request the server
  // recorded is examined.
  try {
    await(client->get("/events", options));
  } catch (const HttpException&) {
  }
  const QJsonArray requests = server().requests();
  // Ends the test before last() is called on an empty array.
  ASSERT_FALSE(requests.isEmpty());
  const QJsonObject request = requests.last().toObject();
  EXPECT_EQ(request["path"].toString(), "/json/events");
  const QJsonObject headers = request["headers"].toObject();
  const QString cookie = headers["Cookie"].toString();
  // The log shows cookie names only.
  EXPECT_EQ(cookie, "django_language=[redacted]; __Host-sessionid=[redacted]; __Host-csrftoken=[redacted]");
  EXPECT_EQ(headers["Referer"].toString(), first);
  EXPECT_TRUE(headers.contains("X-CSRFToken"));
}

}  // namespace
