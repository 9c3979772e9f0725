// One event connection against the development server: registration, the
// delivery of every event kind, failures, back-off, lost queues and stop.

#include "real_time_harness.h"

#include "core/async/spawn.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

using namespace real_time_testing;
using testing_support::await;
using testing_support::DevServer;
using testing_support::waitUntil;

namespace {

constexpr auto kActive = ConnectionStatus::active;
constexpr auto kInactive = ConnectionStatus::inactive;
constexpr auto kConnecting = ConnectionStatus::connecting;

class RealTimeConnectionTest : public ::testing::Test {
 protected:
  explicit RealTimeConnectionTest(double heartbeatSeconds = 0.3)
      : server(DevServer::Options{{}, heartbeatSeconds, {}}) {}

  void SetUp() override {
    organizationId = harness.addOrganization(server.baseUrl(), server.user());
    connection = harness.connection(organizationId, server.baseUrl());
    recorder.listen(connection.get());
  }

  void TearDown() override {
    if (connection->isActive()) await(connection->stop());
  }

  // A channel message from Desdemona to "general"; gives its id.
  qint64 inject(const QString& content) {
    return server.injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", "general"},
                                            {"topic", "live"}, {"content", content}});
  }

  void control(const QString& path, const QJsonObject& body) {
    const auto answer = server.call("POST", path, body);
    EXPECT_EQ(answer.status, 200) << path.toStdString() << " " << answer.body.toStdString();
  }

  QList<QJsonObject> requestsTo(const QString& method, const QString& path) {
    QList<QJsonObject> out;
    for (const QJsonValue& r : server.requests()) {
      if (r["method"].toString() == method && r["path"].toString() == path) out.append(r.toObject());
    }
    return out;
  }

  DevServer server;
  Harness harness;
  qint64 organizationId = 0;
  std::shared_ptr<RealTimeConnection> connection;
  Recorder recorder;
};

TEST_F(RealTimeConnectionTest, RegistersAndDeliversEveryKindOnce) {
  await(connection->start());
  EXPECT_EQ(recorder.statuses(), (QList<ConnectionStatus>{kConnecting, kActive}));
  ASSERT_TRUE(connection->isActive());
  ASSERT_TRUE(connection->queueId());
  // Starting an active connection only reports it again.
  await(connection->start());
  EXPECT_EQ(recorder.statuses(), (QList<ConnectionStatus>{kConnecting, kActive, kActive}));
  recorder.reports.removeLast();

  // Registered, form-encoded, for every type it hands on.
  const auto registrations = requestsTo("POST", "/api/v1/register");
  ASSERT_EQ(registrations.size(), 1);
  EXPECT_EQ(registrations[0]["query"].toObject(), (QJsonObject{{"apply_markdown", "true"}}));
  // Of the initial state only what is read; presence in the modern shape where the server has it.
  const QString form = registrations[0]["body"].toString();
  EXPECT_TRUE(form.contains(QUrl::toPercentEncoding(R"(["message","realm","user_topic","subscription","realm_emoji"])"))) << form.toStdString();
  EXPECT_TRUE(form.contains(QUrl::toPercentEncoding(R"({"simplified_presence_events":true})"))) << form.toStdString();
  const QJsonArray queues = server.queues();
  ASSERT_EQ(queues.size(), 1);
  EXPECT_EQ(queues[0]["event_types"].toArray(),
            (QJsonArray{"delete_message", "message", "presence", "reaction", "realm_emoji", "realm_user", "stream",
                        "subscription", "typing", "update_message", "update_message_flags", "user_status", "user_topic"}));

  // The registration's values are kept and handed to the organization store.
  EXPECT_EQ(connection->maxStreamNameLength(), 60);
  EXPECT_EQ(connection->maxStreamDescriptionLength(), 1024);
  EXPECT_EQ(connection->userTopics().size(), 2);
  EXPECT_EQ(connection->realmEmoji().keys().size(), 2);
  EXPECT_EQ(connection->realmEmoji().value("1"),
            (RealmEmojiEntity{"1", "tavrel_party", "/user_avatars/2/emoji/images/1.png", false}));
  EXPECT_TRUE(waitUntil([&] { return harness.organization(organizationId).maxStreamNameLength == 60; }));
  const auto stored = harness.organization(organizationId);
  EXPECT_EQ(stored.maxStreamDescriptionLength, 1024);
  EXPECT_EQ(stored.emojiServerUrl, connection->serverEmojiDataUrl());
  EXPECT_TRUE(stored.meetingUrl);

  const qint64 first = inject("<p>one</p>");
  control("/devserver/typing", {{"sender", "desdemona@tavrel.test"}, {"type", "direct"}, {"to", "[8]"}});
  control("/devserver/presence", {{"user", "othello@tavrel.test"}, {"status", "active"}});
  control("/devserver/reactions", {{"user", "othello@tavrel.test"}, {"message_id", first}, {"emoji_name", "smile"},
                                   {"emoji_code", "1f604"}});
  control("/devserver/flags", {{"user", "iago@tavrel.test"}, {"op", "add"}, {"flag", "starred"},
                               {"messages", QString("[%1]").arg(first)}});
  control("/devserver/update_message", {{"message_id", first}, {"content", "<p>one!</p>"}});
  control("/devserver/subscriptions", {{"user", "iago@tavrel.test"}, {"op", "update"}, {"stream", "general"},
                                       {"property", "color"}, {"value", "\"#aabbcc\""}});
  control("/devserver/subscriptions", {{"user", "polonius@tavrel.test"}, {"op", "add"}, {"stream", "design"}});
  control("/devserver/user_topics", {{"user", "iago@tavrel.test"}, {"stream", "general"}, {"topic", "live"},
                                     {"visibility_policy", 1}});
  control("/devserver/realm_user", {{"user", "othello@tavrel.test"}, {"full_name", "Othello M."}});
  control("/devserver/delete_message", {{"message_id", first}});
  const qint64 second = inject("<p>two</p>");

  const QStringList expected{"message", "typing", "presence", "reaction", "flags", "update",
                             "subscription", "subscription", "user_topic", "delete", "message"};
  ASSERT_TRUE(waitUntil([&] { return recorder.events.size() >= expected.size(); })) << recorder.events.join(",").toStdString();
  // A heartbeat later nothing more has come, and the heartbeat is acknowledged.
  const qint64 acknowledged = connection->lastEventId();
  EXPECT_TRUE(waitUntil([&] { return connection->lastEventId() > acknowledged; }));
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(recorder.messageIds(), (QList<qint64>{first, second}));
  for (const auto& event : recorder.all) EXPECT_EQ(event->organizationId, organizationId);
  EXPECT_EQ(recorder.statuses(), (QList<ConnectionStatus>{kConnecting, kActive}));
  EXPECT_TRUE(harness.clock->waits.isEmpty());

  // A probe answers without delivering anything.
  EXPECT_TRUE(await(connection->checkConnection()));
  EXPECT_EQ(recorder.statuses().last(), kActive);

  await(connection->stop());
  EXPECT_EQ(recorder.statuses().last(), kInactive);
  EXPECT_FALSE(connection->isActive());
  EXPECT_FALSE(connection->queueId());
  EXPECT_EQ(server.queues().size(), 0);
  EXPECT_FALSE(await(connection->checkConnection()));
}

TEST_F(RealTimeConnectionTest, BacksOffThroughFailuresAndLosesNothing) {
  await(connection->start());
  const qint64 before = inject("<p>before</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == 1; }));

  // Seven failed polls in a row: a dropped answer, then errors of a code other than a lost queue.
  server.dropConnections(1);
  server.failPolls(6, 400, "BAD_REQUEST");
  ASSERT_TRUE(waitUntil([&] { return !harness.clock->waits.isEmpty(); }));
  const qint64 during = inject("<p>during</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == 2; }));
  EXPECT_EQ(harness.clock->waits, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 20000, 20000}));
  // While it retries it is connecting; it never gave up its queue.
  EXPECT_EQ(recorder.statuses(), (QList<ConnectionStatus>{kConnecting, kActive, kConnecting, kActive}));
  EXPECT_EQ(requestsTo("POST", "/api/v1/register").size(), 1);

  // A later failure starts the back-off again at 1 s.
  server.failPolls(1);
  ASSERT_TRUE(waitUntil([&] { return harness.clock->waits.size() == 8; }));
  EXPECT_EQ(harness.clock->waits.last(), 1000);
  const qint64 after = inject("<p>after</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == 3; }));
  EXPECT_EQ(recorder.statuses(),
            (QList<ConnectionStatus>{kConnecting, kActive, kConnecting, kActive, kConnecting, kActive}));
  EXPECT_EQ(recorder.messageIds(), (QList<qint64>{before, during, after}));
}

TEST_F(RealTimeConnectionTest, RegistersAgainAtOnceWhenTheQueueIsLost) {
  await(connection->start());
  const QString oldQueue = *connection->queueId();
  server.expireQueue(oldQueue);
  ASSERT_TRUE(waitUntil([&] { return connection->queueId() != oldQueue && recorder.reports.size() == 4; }));
  EXPECT_EQ(recorder.statuses(), (QList<ConnectionStatus>{kConnecting, kActive, kConnecting, kActive}));
  EXPECT_TRUE(harness.clock->waits.isEmpty());

  const qint64 id = inject("<p>new queue</p>");
  ASSERT_TRUE(waitUntil([&] { return !recorder.messageIds().isEmpty(); }));
  EXPECT_EQ(recorder.messageIds(), QList<qint64>{id});
}

// Messages sent while the client had no queue reach it once, before the new queue's events,
// whichever way the queue was lost.
TEST_F(RealTimeConnectionTest, MessagesOfTheGapArriveOnce) {
  await(connection->start());
  QList<qint64> expected;
  const auto registerAfterDelay = [&](int ms) {
    control("/devserver/delay_path", {{"path", "/api/v1/register"}, {"ms", ms}});
  };
  const auto registrationWaits = [&](int count) {
    return waitUntil([&] { return requestsTo("POST", "/api/v1/register").size() == count; });
  };

  // The server restarts (first: its messages start again from the fixture): its queues are
  // gone and it refuses connections for a moment; a message comes before the client is back.
  harness.clock->wait = std::chrono::milliseconds(300);
  server.restart();
  registerAfterDelay(800);
  expected << inject("<p>after restart</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == expected.size(); }, std::chrono::seconds(10)));
  registerAfterDelay(0);
  expected << inject("<p>on the new queue</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == expected.size(); }));

  // The server drops the queue; two messages come while the new registration is on its way.
  server.clearRequests();
  registerAfterDelay(800);
  server.expireQueue(*connection->queueId());
  ASSERT_TRUE(registrationWaits(1));
  expected << inject("<p>gap one</p>") << inject("<p>gap two</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == expected.size(); }));
  registerAfterDelay(0);
  expected << inject("<p>new queue</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == expected.size(); }));

  // Nothing comes twice: a later message arrives, and nothing before it again.
  expected << inject("<p>last</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().contains(expected.last()); }));
  QTest::qWait(100);
  EXPECT_EQ(recorder.messageIds(), expected);
  EXPECT_EQ(recorder.statuses().last(), kActive);
  for (const auto& event : recorder.all) EXPECT_EQ(event->organizationId, organizationId);
}

TEST_F(RealTimeConnectionTest, FailedPollsKeepTheQueue) {
  await(connection->start());
  const QString queue = *connection->queueId();
  harness.clock->wait = std::chrono::milliseconds(300);
  // Two failed polls; two messages come during the first back-off.
  server.failPolls(2, 502, "BAD_GATEWAY");
  ASSERT_TRUE(waitUntil([&] { return harness.clock->waits.size() == 1; }));
  QList<qint64> expected{inject("<p>one</p>"), inject("<p>two</p>")};
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == 2; }));
  EXPECT_EQ(harness.clock->waits.size(), 2);
  // One 500 while a message comes.
  server.failPolls(1);
  ASSERT_TRUE(waitUntil([&] { return harness.clock->waits.size() == 3; }));
  expected << inject("<p>three</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds().size() == 3; }));
  EXPECT_EQ(recorder.messageIds(), expected);
  EXPECT_EQ(connection->queueId(), queue);
  EXPECT_EQ(requestsTo("POST", "/api/v1/register").size(), 1);
  EXPECT_TRUE(requestsTo("DELETE", "/api/v1/events").isEmpty());
}

TEST_F(RealTimeConnectionTest, AHungServerIsNoticed) {
  await(connection->start());
  // The server's heartbeat (0.3 s here), once seen, plus a margin bounds a poll. A poll
  // measures the heartbeat with its round trip, which a busy or instrumented run
  // stretches: well under the documented minute is what tells it was seen.
  ASSERT_TRUE(waitUntil([&] { return connection->heartbeat() < std::chrono::seconds(5); }, std::chrono::seconds(5)));
  EXPECT_LE(connection->longPollTimeout(), connection->heartbeat() + RealTimeConnection::kLongPollMargin);
  ASSERT_TRUE(waitUntil([&] { return server.queues()[0].toObject()["active_polls"].toInt() == 1; }));
  server.pause();
  EXPECT_TRUE(waitUntil([&] { return recorder.statuses().last() == kConnecting; }, std::chrono::seconds(15)));
  // Then why: the server takes connections and says nothing.
  EXPECT_TRUE(waitUntil([&] { return recorder.reports.last().noAnswer == NoAnswerReason::silent; },
                        std::chrono::seconds(25)));
  server.resume();
  const qint64 id = inject("<p>awake</p>");
  ASSERT_TRUE(waitUntil([&] { return recorder.messageIds() == QList<qint64>{id}; }, std::chrono::seconds(20)));
  EXPECT_TRUE(waitUntil([&] { return recorder.statuses().last() == kActive; }));
}

// The check run on the user's return has a bound of its own: a frozen server fails it
// as silent within the silence check's wait, not after the long poll's minutes.
TEST_F(RealTimeConnectionTest, AHealthCheckOfAFrozenServerEndsSayingItIsSilent) {
  await(connection->start());
  ASSERT_TRUE(waitUntil([&] { return server.queues()[0].toObject()["active_polls"].toInt() == 1; }));
  server.pause();
  EXPECT_FALSE(await(connection->checkConnection(), RealTimeConnection::kNoAnswerWait + std::chrono::seconds(10)));
  ASSERT_FALSE(recorder.reports.isEmpty());
  EXPECT_EQ(recorder.reports.last().status, kInactive);
  EXPECT_TRUE(recorder.reports.last().unreachable);
  EXPECT_EQ(recorder.reports.last().noAnswer, NoAnswerReason::silent);
  server.resume();
  EXPECT_TRUE(await(connection->checkConnection(), std::chrono::seconds(20)));
  EXPECT_EQ(recorder.statuses().last(), kActive);
}

TEST_F(RealTimeConnectionTest, FailedRegistrationLeavesItInactive) {
  await(harness.tokens->saveToken(server.baseUrl(), "iago@tavrel.test", "wrong-key"));
  await(connection->start());
  EXPECT_EQ(recorder.statuses(), (QList<ConnectionStatus>{kConnecting, kInactive}));
  EXPECT_FALSE(connection->isActive());
  EXPECT_FALSE(await(connection->checkConnection()));
  EXPECT_EQ(recorder.reports.size(), 2);

  server.clearRequests();
  await(connection->stop());
  await(connection->stop());
  EXPECT_EQ(recorder.statuses(), (QList<ConnectionStatus>{kConnecting, kInactive, kInactive, kInactive}));
  EXPECT_TRUE(server.requests().isEmpty());
}

// A failed registration says why in its report: the server's refusal of the
// credentials, an answer that cannot be read, no answer at all. A registration
// that then succeeds clears it.
TEST_F(RealTimeConnectionTest, AFailedRegistrationSaysWhy) {
  const struct {
    const char* name;
    std::function<void()> breakIt;
    QString error;  // part of the reported text
    bool unreachable;
    bool signedOut;
  } rows[] = {
      {"refused key", [&] { await(harness.tokens->saveToken(server.baseUrl(), "iago@tavrel.test", "wrong-key")); },
       "Invalid API key", false, true},
      // A plain reason, not the reader's words.
      {"broken answer", [&] { server.failRegistrations(1); }, "answer could not be read", false, false},
      {"no server", [&] { server.stop(); }, "", true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.breakIt();
    auto failing = harness.connection(organizationId, server.baseUrl());
    Recorder reports;
    reports.listen(failing.get());
    await(failing->start());
    ASSERT_EQ(reports.statuses(), (QList<ConnectionStatus>{kConnecting, kInactive}));
    const ConnectionEntity& report = reports.reports.last();
    EXPECT_TRUE(report.error.contains(row.error)) << report.error.toStdString();
    EXPECT_FALSE(report.error.isEmpty());
    EXPECT_FALSE(report.error.contains("queue_id") || report.error.contains("$.")) << report.error.toStdString();
    EXPECT_EQ(failing->lastError(), report.error);
    EXPECT_EQ(report.unreachable, row.unreachable);
    EXPECT_EQ(report.noAnswer, row.unreachable ? NoAnswerReason::refused : NoAnswerReason::none);
    EXPECT_EQ(report.signedOut, row.signedOut);
    if (row.signedOut) await(harness.tokens->saveToken(server.baseUrl(), server.user().email, server.user().apiKey));
    if (QString(row.name) == "broken answer") {
      // Tried again, it registers; the report no longer carries the failure.
      await(failing->start());
      EXPECT_EQ(reports.reports.last(), (ConnectionEntity{organizationId, kActive}));
      EXPECT_TRUE(failing->lastError().isEmpty());
      await(failing->stop());
    }
  }
}

// While it retries, each new reason is reported: a lost queue whose new
// registrations answer wrongly says why; polls that fail, then a server that is
// gone, say that nothing answers.
TEST_F(RealTimeConnectionTest, WhileRetryingEachNewReasonIsReported) {
  await(connection->start());
  harness.clock->wait = std::chrono::milliseconds(200);
  server.failRegistrations(2);
  server.expireAllQueues();
  ASSERT_TRUE(waitUntil([&] { return recorder.reports.last().error.contains("answer could not be read"); }))
      << recorder.reports.last().error.toStdString();
  EXPECT_EQ(recorder.reports.last().status, kConnecting);
  ASSERT_TRUE(waitUntil([&] { return recorder.reports.last().status == kActive; }));
  EXPECT_EQ(requestsTo("POST", "/api/v1/register").size(), 4);

  server.failPolls(1000);
  ASSERT_TRUE(waitUntil([&] { return recorder.reports.last().status == kConnecting; }));
  EXPECT_FALSE(recorder.reports.last().unreachable);
  const auto reported = recorder.reports.size();
  // Two more failed polls, each after its back-off.
  const auto backoffs = harness.clock->waits.size();
  ASSERT_TRUE(waitUntil([&] { return harness.clock->waits.size() >= backoffs + 2; }));
  EXPECT_EQ(recorder.reports.size(), reported) << "the same failure is reported once";
  server.stop();
  ASSERT_TRUE(waitUntil([&] { return recorder.reports.last().unreachable; }));
  EXPECT_EQ(recorder.reports.last().status, kConnecting);
  // Refused by the server's machine, not a network that is gone.
  EXPECT_EQ(recorder.reports.last().noAnswer, NoAnswerReason::refused);
  // Its queue cannot be deleted on a server that is gone.
  EXPECT_ANY_THROW(await(connection->stop()));
}

TEST_F(RealTimeConnectionTest, StoppedByAListenerItDeliversNothingMore) {
  await(connection->start());
  QObject::connect(connection.get(), &RealTimeConnection::messageEventsStream, [this](auto) {
    if (connection->isActive()) spawn(connection->stop(), "test stop");
  });
  // Three messages wait on the queue and come in one answer.
  server.delayPolls(300);
  ASSERT_TRUE(waitUntil([&] {
    const QJsonArray queues = server.queues();
    return !queues.isEmpty() && queues[0]["active_polls"].toInt() == 0;
  }));
  for (const char* text : {"<p>a</p>", "<p>b</p>", "<p>c</p>"}) inject(text);
  server.delayPolls(0);
  ASSERT_TRUE(waitUntil([&] { return server.queues().isEmpty(); }));
  EXPECT_EQ(recorder.messageIds().size(), 1);
  EXPECT_EQ(recorder.statuses().last(), kInactive);
}

class RealTimeConnectionLongPollTest : public RealTimeConnectionTest {
 protected:
  RealTimeConnectionLongPollTest() : RealTimeConnectionTest(50) {}
};

TEST_F(RealTimeConnectionLongPollTest, StopAbortsTheOutstandingPoll) {
  await(connection->start());
  ASSERT_TRUE(waitUntil([&] {
    const QJsonArray queues = server.queues();
    return !queues.isEmpty() && queues[0]["active_polls"].toInt() == 1;
  }));
  // Far less than the 50 s the poll would otherwise hang.
  await(connection->stop(), std::chrono::seconds(3));
  EXPECT_TRUE(server.queues().isEmpty());
  EXPECT_EQ(recorder.statuses(), (QList<ConnectionStatus>{kConnecting, kActive, kInactive}));
}

// The silence check of a long poll may be the request that meets the refused key:
// the connection ends signed out at once and asks nothing more.
TEST_F(RealTimeConnectionLongPollTest, AKeyRefusedToTheSilenceCheckSignsOut) {
  await(connection->start());
  ASSERT_TRUE(waitUntil([&] {
    const QJsonArray queues = server.queues();
    return !queues.isEmpty() && queues[0]["active_polls"].toInt() == 1;
  }));
  // The poll under way is already admitted: the next request for events is the check's.
  server.failPolls(1, 401, QStringLiteral("UNAUTHORIZED"));
  ASSERT_TRUE(waitUntil([&] { return connection->isSignedOut(); },
                        RealTimeConnection::kSilenceProbeAfter + std::chrono::seconds(15)));
  EXPECT_TRUE(waitUntil([&] { return !connection->isRunning(); }));
  EXPECT_EQ(recorder.statuses().last(), kInactive);
  EXPECT_TRUE(recorder.reports.last().signedOut);
  EXPECT_FALSE(connection->isActive());
  EXPECT_LE(requestsTo("GET", "/api/v1/events").size(), 2);
  EXPECT_EQ(requestsTo("POST", "/api/v1/register").size(), 1);
}

// So does the health check run on the user's return.
TEST_F(RealTimeConnectionLongPollTest, AKeyRefusedToTheHealthCheckSignsOut) {
  await(connection->start());
  ASSERT_TRUE(waitUntil([&] {
    const QJsonArray queues = server.queues();
    return !queues.isEmpty() && queues[0]["active_polls"].toInt() == 1;
  }));
  server.failPolls(1, 401, QStringLiteral("UNAUTHORIZED"));
  EXPECT_FALSE(await(connection->checkConnection()));
  EXPECT_TRUE(connection->isSignedOut());
  EXPECT_EQ(recorder.statuses().last(), kInactive);
  EXPECT_TRUE(recorder.reports.last().signedOut);
}

class RealTimeConnectionHeartbeatTest : public RealTimeConnectionTest {
 protected:
  // A server that answers every poll with a heartbeat at once.
  RealTimeConnectionHeartbeatTest() : RealTimeConnectionTest(0.02) {}
};

TEST_F(RealTimeConnectionHeartbeatTest, PollsAnsweredByHeartbeatsAloneArePaced) {
  await(connection->start());
  QTest::qWait(300);
  server.clearRequests();
  const qint64 acknowledged = connection->lastEventId();
  QTest::qWait(2500);
  // About one poll a second, not one per heartbeat; the heartbeats are still acknowledged.
  EXPECT_LE(requestsTo("GET", "/api/v1/events").size(), 4);
  EXPECT_GT(connection->lastEventId(), acknowledged);
  // A message is still handed on at once.
  const qint64 id = inject("<p>between heartbeats</p>");
  EXPECT_TRUE(waitUntil([&] { return recorder.messageIds().contains(id); }, std::chrono::seconds(3)));
}

}  // namespace
