// The program's end over the real container and the development server: what is
// still running when the window closes ends with it and frees what it held.

#include "startup/startup.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/http_client.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"
#include "services/token_storage/token_storage.h"
#include "startup/dependencies/configure_dependencies.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/test_core_module.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::DevServer;
using testing_support::waitUntil;

namespace {

// How a request awaited by a task of its own ended; the task holds `witness` until then.
struct HeldRequest {
  bool ended = false;
  std::optional<HttpException::Kind> failure;
};

QCoro::Task<> awaitHeld(std::shared_ptr<HttpClient> client, QString path, std::shared_ptr<HeldRequest> held,
                        std::shared_ptr<int> witness) {
  try {
    auto request = client->get(path);
    co_await std::move(request);
  } catch (const HttpException& error) {
    held->failure = error.kind();
  }
  held->ended = true;
}

class Shutdown : public ::testing::Test {
 protected:
  void TearDown() override {
    // Ends what a failed check left running.
    if (Container::instance().isRegistered<MultiPollingService>()) shutdownApp();
    AppConstants::baseUrl = saved_.first;
    AppConstants::selectedOrganizationId = saved_.second;
  }

  DevServer server_;
  QTemporaryDir folder_;
  const std::pair<QString, std::optional<qint64>> saved_{AppConstants::baseUrl, AppConstants::selectedOrganizationId};
};

int activePolls(const DevServer& server) {
  int polls = 0;
  for (const auto& queue : server.queues()) polls += queue.toObject()[QStringLiteral("active_polls")].toInt();
  return polls;
}

}  // namespace

// An event connection with its long poll outstanding, and a request the server holds
// for a minute: shutdownApp returns within its bound, the poll and the request are
// ended (the queue deleted on the server, the request cancelled), and the tasks that
// awaited them are over, so the service, the connection and the client are freed.
TEST_F(Shutdown, EndsTheEventConnectionsAndTheRequestsInFlight) {
  DevServer& server = server_;
  AppConstants::baseUrl = server.baseUrl();
  await(configureDependencies(Container::instance(), std::make_shared<testing_support::TestCoreModule>(folder_.path())));
  Container& c = Container::instance();
  const auto user = server.user();
  const qint64 id = await(c.get<AddOrganizationUseCase>()->call({"Org", "", server.baseUrl(), {}})).id;
  await(c.get<TokenStorage>()->saveToken(server.baseUrl(), user.email, user.apiKey));

  std::weak_ptr<MultiPollingService> service;
  std::weak_ptr<RealTimeConnection> connection;
  std::weak_ptr<HttpClient> client;
  auto held = std::make_shared<HeldRequest>();
  std::weak_ptr<int> witness;
  {
    auto polling = c.get<MultiPollingService>();
    await(polling->init());
    service = polling;
    connection = polling->connection(id);
    ASSERT_TRUE(polling->connection(id) && polling->connection(id)->isRunning());
    ASSERT_TRUE(waitUntil([&] { return activePolls(server) == 1; }, 10s)) << "no long poll outstanding";

    server.delayPath(QStringLiteral("/api/v1/users/me"), 60'000);
    auto main = c.get<HttpClient>();
    client = main;
    auto kept = std::make_shared<int>(0);
    witness = kept;
    spawn(awaitHeld(main, QStringLiteral("/users/me"), held, kept), "held request");
    ASSERT_TRUE(waitUntil([&] {
      for (const auto& request : server.requests()) {
        if (request.toObject()[QStringLiteral("path")].toString() == QLatin1String("/api/v1/users/me")) return true;
      }
      return false;
    }, 10s)) << "the server did not get the request; ended: " << held->ended;
  }
  EXPECT_GE(HttpClient::requestsInFlight(), 2);

  shutdownApp();

  EXPECT_TRUE(held->ended);
  EXPECT_EQ(held->failure, HttpException::Kind::cancel);
  EXPECT_EQ(HttpClient::requestsInFlight(), 0);
  EXPECT_TRUE(witness.expired());
  EXPECT_TRUE(connection.expired());
  EXPECT_TRUE(service.expired());
  EXPECT_TRUE(client.expired());
  // The queue was deleted, not left to expire.
  EXPECT_TRUE(server.queues().isEmpty()) << QJsonDocument(server.queues()).toJson().toStdString();
  bool deleted = false;
  for (const auto& request : server.requests()) {
    const auto entry = request.toObject();
    deleted = deleted || (entry[QStringLiteral("method")].toString() == QLatin1String("DELETE") &&
                          entry[QStringLiteral("path")].toString() == QLatin1String("/api/v1/events"));
  }
  EXPECT_TRUE(deleted);
}
