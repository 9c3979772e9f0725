// The control routes that change the server as another user would: who gets
// which event, and what the server refuses.

#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

using testing_support::DevServerTest;

namespace {

// Makes changes through the /devserver control routes and checks which users' event queues hear of
// them, then checks how a channel's history looks to someone who joins late. The fixture's helpers
// open a queue for a user, fetch what waits on it and shorten the events to comparable strings. A
// queue has to be opened before the change it should report. Control calls carry no authorization,
// since the body names the acting user where there is one; the /api/v1 calls are made as a
// particular user.
class LiveEventRoutesTest : public DevServerTest {
 protected:
  // Returns the queue id that pending() needs, together with the same email. The status check is
  // an EXPECT because gtest's ASSERT macros work only in functions returning void, so after a
  // failed call the test goes on with whatever id the answer held.
  QString registerFor(const QString& email) {
    const auto answer = server().call("POST", "/api/v1/register", {}, server().user(email).authorization());
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return answer.json()["queue_id"].toString();
  }

  // The events waiting on a queue, without blocking.
  QJsonArray pending(const QString& email, const QString& queueId) {
    const auto answer = server().call("GET", "/api/v1/events?dont_block=true&last_event_id=-1&queue_id=" + queueId, {},
                                      server().user(email).authorization());
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return answer.json()["events"].toArray();
  }

  // Joins type and op, so a typing event with op "start" becomes "typing:start", while an event
  // without op, such as "message", keeps its bare type. The order of events is kept, and the
  // comparisons depend on it.
  static QStringList kinds(const QJsonArray& events) {
    QStringList out;
    for (const QJsonValue& e : events) {
      const QString op = e["op"].toString();
      out.append(e["type"].toString() + (op.isEmpty() ? QString() : ":" + op));
    }
    return out;
  }

  int post(const QString& path, const QJsonObject& body) { return server().call("POST", path, body).status; }
};

TEST_F(LiveEventRoutesTest, EventsReachTheUsersTheyConcern) {
  // Both queues are opened before the message is injected, which is why "message" comes first in
  // iago's list.
  const QString iago = registerFor("iago@tavrel.test");
  const QString othello = registerFor("othello@tavrel.test");
  const qint64 design = server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                                           {"to", "design"}, {"topic", "t"}, {"content", "<p>d</p>"}});

  // The recipient list is a string holding JSON, not an array. No op is sent, and the event still
  // comes out as "typing:start".
  EXPECT_EQ(post("/devserver/typing", {{"sender", "desdemona@tavrel.test"}, {"type", "direct"}, {"to", "[8]"}}), 200);
  EXPECT_EQ(post("/devserver/presence", {{"user", "othello@tavrel.test"}, {"status", "idle"}}), 200);
  EXPECT_EQ(post("/devserver/subscriptions", {{"user", "polonius@tavrel.test"}, {"op", "add"}, {"stream", "design"}}), 200);
  EXPECT_EQ(post("/devserver/reactions", {{"user", "cordelia@tavrel.test"}, {"message_id", design}, {"emoji_name", "tada"}}), 200);
  EXPECT_EQ(post("/devserver/delete_message", {{"message_id", design}}), 200);
  EXPECT_EQ(post("/devserver/realm_user", {{"user", "hamlet@tavrel.test"}, {"full_name", "Hamlet P."}}), 200);

  const QJsonArray forIago = pending("iago@tavrel.test", iago);
  // One entry for each step above, in the order they were made, so the positions used below follow
  // from it: 1 is typing and 5 is the deletion.
  EXPECT_EQ(kinds(forIago), (QStringList{"message", "typing:start", "presence", "subscription:peer_add", "reaction:add",
                                         "delete_message", "realm_user:update"}));
  // Othello is in neither the conversation nor the channel, and hears not of his own presence.
  EXPECT_EQ(kinds(pending("othello@tavrel.test", othello)), QStringList{"realm_user:update"});

  const QJsonObject typing = forIago[1].toObject();
  EXPECT_EQ(typing["message_type"].toString(), "direct");
  EXPECT_EQ(typing["sender"].toObject()["user_id"].toInteger(), 9);
  // Two recipients although the request named only user 8: the sender, 9, is counted too.
  EXPECT_EQ(typing["recipients"].toArray().size(), 2);
  EXPECT_EQ(forIago[5].toObject()["message_type"].toString(), "stream");
  EXPECT_EQ(forIago[5].toObject()["topic"].toString(), "t");

  // Changes that cannot be made are refused.
  EXPECT_EQ(post("/devserver/delete_message", {{"message_id", design}}), 400);
  // Polonius was added to "design" earlier in this test, so the same request that gave 200 now
  // gives 400. The deletion above is likewise a repeat.
  EXPECT_EQ(post("/devserver/subscriptions", {{"user", "polonius@tavrel.test"}, {"op", "add"}, {"stream", "design"}}), 400);
  EXPECT_EQ(post("/devserver/user_topics", {{"user", "iago@tavrel.test"}, {"stream", "design"}, {"topic", "t"},
                                            {"visibility_policy", 4}}),
            400);
}

// A user who subscribes later reads a public channel's history, as read and
// "historical"; other narrows and private channels keep to what the user received.
TEST_F(LiveEventRoutesTest, ALaterSubscriberReadsThePublicHistory) {
  // The message is sent before hamlet subscribes, so he can reach it only as history and not as
  // something delivered to him.
  const qint64 before = server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                                           {"to", "design"}, {"topic", "t"}, {"content", "<p>old</p>"}});
  ASSERT_EQ(post("/devserver/subscriptions", {{"user", "hamlet@tavrel.test"}, {"op", "add"}, {"stream", "design"}}), 200);
  const auto hamlet = server().user("hamlet@tavrel.test");
  // Returns the old message as this narrow shows it, or an empty object when the page lacks it.
  // The narrow is JSON, so its quotes and brackets are percent-encoded to fit in the query.
  const auto page = [&](const QString& narrow) {
    const auto answer = server().call(
        "GET", "/api/v1/messages?anchor=newest&num_before=50&num_after=0&narrow=" + QString::fromLatin1(QUrl::toPercentEncoding(narrow)), {},
        hamlet.authorization());
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    QJsonObject found;
    for (const QJsonValue& m : answer.json()["messages"].toArray()) {
      if (m["id"].toInteger() == before) found = m.toObject();
    }
    return found;
  };
  const QJsonObject history = page(R"([{"operator":"channel","operand":"design"}])");
  ASSERT_FALSE(history.isEmpty());
  EXPECT_EQ(history["flags"].toArray(), (QJsonArray{"read", "historical"}));
  struct Row {
    const char* name;
    QString narrow;
  };
  // Each narrow must hide the old message: the first names no channel, the second asks for unread
  // messages while history counts as read, and the third excludes "design" itself.
  for (const Row& row : {Row{"no channel named", "[]"},
                         Row{"unread only", R"([{"operator":"channel","operand":"design"},{"operator":"is","operand":"unread"}])"},
                         Row{"the channel left out", R"([{"operator":"channel","operand":"design","negated":true}])"}}) {
    EXPECT_TRUE(page(row.narrow).isEmpty()) << row.name;
  }
}

}  // namespace
