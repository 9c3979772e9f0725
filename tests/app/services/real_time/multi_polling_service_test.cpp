// One connection per signed-in organization, merged into the service's
// signals; two development servers stand for two organizations.

#include "real_time_harness.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "features/real_time/real_time_cubit.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QElapsedTimer>
#include <QTcpServer>

using namespace real_time_testing;
using testing_support::await;
using testing_support::DevServer;
using testing_support::waitUntil;

namespace {

DevServer::Options quickHeartbeat() { return DevServer::Options{{}, 0.3, {}}; }

int registrations(const DevServer& server) {
  int count = 0;
  for (const QJsonValue& r : server.requests()) count += r["path"].toString() == "/api/v1/register";
  return count;
}

qint64 inject(const DevServer& server, const QString& content) {
  return server.injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", "general"},
                                          {"topic", "live"}, {"content", content}});
}

TEST(MultiPollingServiceTest, MergesTheEventsOfTwoOrganizations) {
  DevServer one(quickHeartbeat());
  DevServer two(quickHeartbeat());
  Harness harness;
  const qint64 first = harness.addOrganization(one.baseUrl(), one.user());
  const qint64 second = harness.addOrganization(two.baseUrl(), two.user());
  const qint64 signedOut = harness.addOrganization(one.baseUrl() + "/");
  const qint64 webSession = harness.addOrganization("https://web.example");
  await(harness.tokens->saveCsrfTokenCookie("https://web.example", "csrf"));
  await(harness.tokens->saveSessionIdCookie("https://web.example", "session"));

  auto service = harness.service();
  QList<qint64> authorized;
  for (const auto& organization : await(service->authorizedOrganizations())) authorized.append(organization.id);
  EXPECT_EQ(authorized, (QList<qint64>{first, second, webSession}));
  Q_UNUSED(signedOut);

  // Only the two servers' organizations are started here.
  Recorder recorder;
  recorder.listen(service.get());
  await(service->addConnection(first, one.baseUrl()));
  await(service->addConnection(second, two.baseUrl()));
  ASSERT_EQ(service->connections().size(), 2);

  inject(one, "<p>from one</p>");
  inject(two, "<p>from two</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == 2; }));
  // Both servers number their messages alike; the stamp tells them apart.
  QMap<QString, qint64> organizationOf;
  for (const auto& event : recorder.all) {
    organizationOf.insert(std::static_pointer_cast<const MessageEventEntity>(event)->message.content, event->organizationId);
  }
  EXPECT_EQ(organizationOf, (QMap<QString, qint64>{{"<p>from one</p>", first}, {"<p>from two</p>", second}}));

  // An active connection is left alone: its loop recovers by itself.
  await(service->addConnection(first, one.baseUrl()));
  await(service->ensureConnection(first, one.baseUrl()));
  EXPECT_EQ(registrations(one), 1);
  EXPECT_TRUE(service->connection(first)->isActive());

  // A deleted connection stays listed, inactive, until a new one takes its place.
  const auto deleted = service->connection(second);
  await(service->deleteConnection(second));
  EXPECT_EQ(service->connection(second), deleted);
  EXPECT_FALSE(deleted->isActive());
  await(service->ensureConnection(second, two.baseUrl()));
  EXPECT_NE(service->connection(second), deleted);
  EXPECT_TRUE(service->connection(second)->isActive());
  EXPECT_EQ(registrations(two), 2);
  const qint64 c = inject(two, "<p>again</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == 3; }));
  EXPECT_EQ(recorder.messageIds().last(), c);
  EXPECT_EQ(recorder.all.last()->organizationId, second);

  // Closing removes the connection and deletes its queue.
  await(service->closeConnection(first));
  await(service->closeConnection(second));
  EXPECT_TRUE(service->connections().isEmpty());
  EXPECT_TRUE(one.queues().isEmpty());
  EXPECT_TRUE(two.queues().isEmpty());

  // Organizations on one address share one client and repository.
  EXPECT_EQ(harness.factory->repositoryFor(one.baseUrl()), harness.factory->repositoryFor(one.baseUrl()));
  EXPECT_NE(harness.factory->repositoryFor(one.baseUrl()), harness.factory->repositoryFor(two.baseUrl()));
}

TEST(MultiPollingServiceTest, AnUnreachableServerHoldsNoOtherOrganizationUp) {
  // Accepts connections and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const QString silentUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
  DevServer server(quickHeartbeat());
  Harness harness;
  const qint64 stuck = harness.addOrganization(silentUrl, server.user());
  const qint64 healthy = harness.addOrganization(server.baseUrl(), server.user());

  const auto savedSelection = AppConstants::selectedOrganizationId;
  AppConstants::selectedOrganizationId = stuck;
  auto service = harness.service();
  auto cubit = std::make_shared<RealTimeCubit>(service);
  EXPECT_EQ(cubit->state().connectionStatus(), ConnectionStatus::inactive);

  bool initDone = false;
  spawn([](std::shared_ptr<RealTimeCubit> c, bool& done) -> QCoro::Task<> {
    co_await c->init();
    done = true;
  }(cubit, initDone), "test init");
  ASSERT_TRUE(waitUntil([&] { return service->connection(healthy) && service->connection(healthy)->isActive(); }));
  EXPECT_EQ(cubit->state().connections.value(healthy).status, ConnectionStatus::active);
  EXPECT_EQ(cubit->state().connectionStatus(), ConnectionStatus::connecting);
  EXPECT_FALSE(initDone);

  const qint64 id = inject(server, "<p>meanwhile</p>");
  Recorder recorder;
  recorder.listen(service.get());
  ASSERT_TRUE(waitUntil([&] { return !recorder.messageIds().isEmpty(); }));
  EXPECT_EQ(recorder.messageIds(), QList<qint64>{id});

  // Closing the stuck one ends its registration at once (the holder is closed first so
  // that the inactive report starts no repair).
  cubit->close();
  await(service->closeConnection(stuck), std::chrono::seconds(3));
  EXPECT_TRUE(waitUntil([&] { return initDone; }, std::chrono::seconds(3)));
  await(service->closeConnection(healthy));
  AppConstants::selectedOrganizationId = savedSelection;
}

}  // namespace

// A connection stopped by hand (the connections page's Disconnect or Delete) is replaced by the repair that its
// inactive report starts, also while its poll loop is still winding down.
// Start-up waits for the selected organization's connection only, and not past its
// bound; a held registration (the server takes the connection and never answers in
// time) leaves its organization connecting beside the others.
TEST(MultiPollingServiceTest, StartUpWaitsForTheSelectedOrganizationOnly) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    bool selectedHeld;
  };
  for (const Case& c : {Case{"another organization is held", false}, Case{"the selected one is held", true}}) {
    SCOPED_TRACE(c.name);
    DevServer answering(quickHeartbeat());
    DevServer held(quickHeartbeat());
    held.delayPath("/api/v1/register", 60'000);
    Harness harness;
    DevServer& selectedServer = c.selectedHeld ? held : answering;
    DevServer& otherServer = c.selectedHeld ? answering : held;
    const qint64 selected = harness.addOrganization(selectedServer.baseUrl(), selectedServer.user());
    const qint64 other = harness.addOrganization(otherServer.baseUrl(), otherServer.user());
    auto service = harness.service();

    QElapsedTimer clock;
    clock.start();
    await(service->startAll(selected, 2s), 10s);
    const auto waited = std::chrono::milliseconds(clock.elapsed());
    ASSERT_TRUE(service->connection(selected) && service->connection(other));
    if (c.selectedHeld) {
      EXPECT_GE(waited, 1900ms);  // the wait is a coarse timer: it may end up to 5% early
      EXPECT_FALSE(service->connection(selected)->isActive());
      EXPECT_TRUE(waitUntil([&] { return service->connection(other)->isActive(); }));
    } else {
      EXPECT_LT(waited, 2s);
      EXPECT_TRUE(service->connection(selected)->isActive());
      EXPECT_FALSE(service->connection(other)->isActive()) << "still registering beside it";
    }
    await(service->closeConnection(selected), 3s);
    await(service->closeConnection(other), 3s);
  }
}

// The selected server refuses connections at start (down, or the machine offline): the
// registration fails at once as unreachable, which settles the start-up wait twice in one
// turn (its report and the start's end). The wait ends once and the service runs on.
TEST(MultiPollingServiceTest, TheSelectedServerRefusingAtStartEndsTheWaitOnce) {
  using namespace std::chrono_literals;
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString refusingUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  DevServer answering(quickHeartbeat());
  Harness harness;
  const qint64 selected = harness.addOrganization(refusingUrl, answering.user());
  const qint64 other = harness.addOrganization(answering.baseUrl(), answering.user());
  auto service = harness.service();
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    QElapsedTimer clock;
    clock.start();
    await(service->startAll(selected, 5s), 10s);
    EXPECT_LT(clock.elapsed(), 4000) << "refused at once, not held to the bound";
    ASSERT_TRUE(service->connection(selected));
    EXPECT_TRUE(waitUntil([&] { return service->connection(selected)->isUnreachable(); }));
    // The turns after the wait deliver whatever the double settling left queued.
    EXPECT_TRUE(waitUntil([&] { return service->connection(other) && service->connection(other)->isActive(); }));
    await(service->closeConnection(selected), 3s);
  }
  await(service->closeConnection(other), 3s);
}

TEST(MultiPollingServiceTest, AConnectionStoppedByHandIsReplacedByTheRepair) {
  DevServer server(quickHeartbeat());
  Harness harness;
  const qint64 organization = harness.addOrganization(server.baseUrl(), server.user());
  auto service = harness.service();
  auto cubit = std::make_shared<RealTimeCubit>(service);
  await(service->addConnection(organization, server.baseUrl()));
  Recorder recorder;
  recorder.listen(service.get());

  for (const bool viaService : {false, true}) {
    SCOPED_TRACE(viaService ? "delete" : "disconnect");
    const auto stopped = service->connection(organization);
    ASSERT_TRUE(stopped && stopped->isActive());
    const int before = registrations(server);
    if (viaService) {
      spawn(service->deleteConnection(organization), "test delete");
    } else {
      spawn(stopped->stop(), "test disconnect");
    }
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto now = service->connection(organization);
          return now && now != stopped && now->isActive();
        },
        std::chrono::seconds(5)))
        << "registrations: " << registrations(server) - before;
    // Nothing sent meanwhile is lost, and the new queue delivers.
    const qint64 id = inject(server, viaService ? "<p>after delete</p>" : "<p>after disconnect</p>");
    ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().contains(id); }));
  }
  cubit->close();
  await(service->closeConnection(organization));
}
