// The chat list follows the event queue through its losses: every message sent
// while the client had no queue, or while its polls failed, is listed once.

#include "chat_list_fixture.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

using testing_support::await;
using testing_support::waitUntil;

class ChatListGapTest : public chat_list_testing::ChatListDevServerTest {
 protected:
  testing_support::DevServer::Options serverOptions() const override { return {{}, 0.3, {}}; }

  qint64 inject(const QString& content) {
    return server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                              {"to", "general"}, {"topic", "gap"}, {"content", content}});
  }

  void control(const QString& path, const QJsonObject& body) {
    const auto answer = server().call("POST", path, body);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }

  int registrations() { return int(requestsTo("/api/v1/register").size()); }

  // How often each id is held in the list's messages.
  int held(qint64 id) const {
    int count = 0;
    for (const auto& message : messenger->state().messages) count += message.id == id;
    return count;
  }

  bool listed(const QList<qint64>& ids) const {
    const ChatEntity* chat = chatTitled(QStringLiteral("general"));
    if (!chat || chat->lastMessageId != ids.last()) return false;
    for (const qint64 id : ids) {
      if (held(id) == 0) return false;
    }
    return true;
  }
};

TEST_F(ChatListGapTest, EveryMessageOfAGapIsListedOnce) {
  load();
  startEvents();
  QList<qint64> sent;
  const auto registerAfterDelay = [&](int ms) {
    control("/devserver/delay_path", {{"path", "/api/v1/register"}, {"ms", ms}});
  };

  // The server restarts (first: its messages start again from the fixture), a message comes
  // before the client is back.
  harness.clock->wait = std::chrono::milliseconds(300);
  server().restart();
  registerAfterDelay(800);
  sent << inject("<p>after restart</p>");
  ASSERT_TRUE(waitUntil([&] { return listed(sent); }, std::chrono::seconds(15)));
  registerAfterDelay(0);
  sent << inject("<p>live again</p>");
  ASSERT_TRUE(waitUntil([&] { return listed(sent); }));

  // The queue is lost; two messages come before the new registration is answered.
  server().clearRequests();
  registerAfterDelay(800);
  server().expireAllQueues();
  ASSERT_TRUE(waitUntil([&] { return registrations() == 1; }));
  sent << inject("<p>gap one</p>") << inject("<p>gap two</p>");
  ASSERT_TRUE(waitUntil([&] { return listed(sent); })) << messenger->state().messages.size();
  registerAfterDelay(0);

  // Two failed polls with a message waiting on the queue.
  const qsizetype waits = harness.clock->waits.size();
  server().failPolls(2);
  ASSERT_TRUE(waitUntil([&] { return harness.clock->waits.size() == waits + 1; }));
  sent << inject("<p>while failing</p>");
  ASSERT_TRUE(waitUntil([&] { return listed(sent); }));

  QTest::qWait(500);
  for (const qint64 id : sent) EXPECT_EQ(held(id), 1) << id;
  const ChatEntity* chat = chatTitled(QStringLiteral("general"));
  ASSERT_TRUE(chat);
  for (const qint64 id : sent) EXPECT_TRUE(chat->unreadMessages.contains(id)) << id;
}

}  // namespace
