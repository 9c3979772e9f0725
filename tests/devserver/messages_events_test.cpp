// Message changes on the development server reach the open event queues of the
// users they concern, in the chat server's event shapes.

#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

using testing_support::DemoUser;
using testing_support::DevServerTest;

namespace {

// Follows messages through sending, reacting, flagging, editing and deleting, and checks the
// events each user's queue receives, the errors for refused requests and the HTML made from quote
// fences. The fixture's api() helper sends a request as a given user and expects status 200, so
// the other helpers and the successful steps are built on it. Requests that should fail go
// straight to server().call() instead. Queues are registered before the first change, then read
// once at the end and compared in order.
class MessagesEventsTest : public DevServerTest {
 protected:
  QJsonObject api(const QByteArray& method, const QString& path, const DemoUser& user, const QJsonObject& body = {}) {
    const auto answer = server().call(method, QStringLiteral("/api/v1") + path, body, user.authorization());
    EXPECT_EQ(answer.status, 200) << method.constData() << ' ' << path.toStdString() << ' ' << answer.body.constData();
    return answer.json();
  }
  QString registerQueue(const DemoUser& user) { return api("POST", "/register", user)["queue_id"].toString(); }
  // Returns a QList of objects, so the tests can index an event and read its fields directly. The
  // request does not block, so an empty queue gives an empty list.
  QList<QJsonObject> events(const DemoUser& user, const QString& queue) {
    QList<QJsonObject> out;
    const auto answer = api("GET", "/events?dont_block=true&queue_id=" + queue, user);
    for (const QJsonValue& e : answer["events"].toArray()) out.append(e.toObject());
    return out;
  }
  // Keeps the type and drops op, so adding and removing a reaction both read "reaction"; the test
  // tells them apart by checking op separately.
  static QStringList types(const QList<QJsonObject>& events) {
    QStringList out;
    for (const auto& e : events) out << e["type"].toString();
    return out;
  }
};

TEST_F(MessagesEventsTest, EveryChangeReachesTheQueuesOfTheUsersItConcerns) {
  const DemoUser iago = server().user();
  const DemoUser othello = server().user(QStringLiteral("othello@tavrel.test"));
  const DemoUser hamlet = server().user(QStringLiteral("hamlet@tavrel.test"));
  // Hamlet's queue is a control: he is neither sender nor recipient of the direct message, so it
  // must still be empty at the end.
  const QString iagoQueue = registerQueue(iago);
  const QString othelloQueue = registerQueue(othello);
  const QString hamletQueue = registerQueue(hamlet);

  // The text mentions iago by full name, which leads to both the mention span and the "mentioned"
  // flag checked below.
  const qint64 id = api("POST", "/messages", othello,
                        {{"type", "direct"}, {"to", QString::number(iago.userId)}, {"content", "Hi @**" + iago.fullName + "**"}})["id"]
                        .toInteger();
  const QString path = QStringLiteral("/messages/%1").arg(id);
  api("POST", path + "/reactions", iago, {{"emoji_name", "tada"}});
  // The ids travel as a string such as "[5]", not as a JSON array. This step also puts "read"
  // among the flags of the later edit event.
  api("POST", "/messages/flags", iago, {{"messages", QString("[%1]").arg(id)}, {"op", "add"}, {"flag", "read"}});
  EXPECT_FALSE(api("GET", path, iago)["message"].toObject().contains("last_edit_timestamp")) << "not edited yet";
  api("PATCH", path, othello, {{"content", "Hello again"}});
  // As the chat server: an edited message carries the time of its last edit.
  const QJsonValue editedAt = api("GET", path, iago)["message"].toObject().value("last_edit_timestamp");
  EXPECT_TRUE(editedAt.isDouble()) << "no last_edit_timestamp after an edit";
  api("DELETE", path + "/reactions", iago, {{"emoji_name", "tada"}});
  api("DELETE", path, othello);

  const auto forIago = events(iago, iagoQueue);
  EXPECT_EQ(types(forIago), (QStringList{"message", "reaction", "update_message_flags", "update_message", "reaction",
                                         "delete_message"}));
  // Othello gets the same events as iago except update_message_flags, because read state belongs
  // to the user who set it.
  EXPECT_EQ(types(events(othello, othelloQueue)),
            (QStringList{"message", "reaction", "update_message", "reaction", "delete_message"}));
  EXPECT_TRUE(events(hamlet, hamletQueue).isEmpty());

  // This has to be an ASSERT: indexing a QList past its end is undefined, so the checks below may
  // run only when all six events are there.
  ASSERT_EQ(forIago.size(), 6);
  const QJsonObject message = forIago[0];
  EXPECT_EQ(message["message"]["content"].toString(),
            QString("<p>Hi <span class=\"user-mention\" data-user-id=\"%1\">@%2</span></p>").arg(iago.userId).arg(iago.fullName));
  EXPECT_EQ(message["flags"].toArray(), QJsonArray{"mentioned"});
  EXPECT_EQ(forIago[1]["op"].toString(), "add");
  // The request gave only the name "tada"; the server adds the code.
  EXPECT_EQ(forIago[1]["emoji_code"].toString(), "1f389");
  EXPECT_EQ(forIago[1]["user_id"].toInteger(), iago.userId);
  EXPECT_EQ(forIago[2]["messages"].toArray(), QJsonArray{id});
  EXPECT_EQ(forIago[3]["content"].toString(), "Hello again");
  EXPECT_EQ(forIago[3]["rendered_content"].toString(), "<p>Hello again</p>");
  // The edit event carries iago's own flags at that moment: "mentioned" stays from the first text
  // although the new one names nobody, and "read" comes from the flags call.
  EXPECT_EQ(forIago[3]["flags"].toArray(), (QJsonArray{"mentioned", "read"}));
  // The event's time must equal the one a later fetch of the message returned, so both views agree
  // on when the edit happened.
  EXPECT_EQ(forIago[3]["edit_timestamp"], editedAt);
  EXPECT_EQ(forIago[3]["rendering_only"], false);
  EXPECT_EQ(forIago[4]["op"].toString(), "remove");
  EXPECT_EQ(forIago[5]["message_id"].toInteger(), id);
  // The message was sent with type "direct", but its delete event calls it "private".
  EXPECT_EQ(forIago[5]["message_type"].toString(), "private");
}

TEST_F(MessagesEventsTest, RefusesWhatTheChatServerRefuses) {
  const DemoUser iago = server().user();
  const DemoUser othello = server().user(QStringLiteral("othello@tavrel.test"));
  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    QJsonObject body;
    QString code;
    bool asOthello = false;  // not in "design"
  };
  // The rows rely on messages the server holds from the start. In "a reaction twice" iago posts
  // "+1" just once, so his earlier reaction to message 101 must already be there. The narrow is
  // percent-encoded because it is JSON inside a query.
  const Case cases[] = {
      {"someone else's message edited", "PATCH", "/messages/100", {{"content", "x"}}, "BAD_REQUEST"},
      {"a message not received", "GET", "/messages/110", {}, "BAD_REQUEST", true},
      {"a flag nobody may set", "POST", "/messages/flags", {{"messages", "[100]"}, {"op", "add"}, {"flag", "mentioned"}},
       "BAD_REQUEST"},
      {"an unknown narrow", "GET", "/messages?anchor=newest&num_before=1&num_after=0&narrow=" +
                                       QUrl::toPercentEncoding(R"([{"operator":"near","operand":"x"}])"),
       {}, "BAD_NARROW"},
      {"too many messages", "GET", "/messages?anchor=newest&num_before=5000&num_after=1", {}, "BAD_REQUEST"},
      {"a reaction twice", "POST", "/messages/101/reactions", {{"emoji_name", "+1"}}, "REACTION_ALREADY_EXISTS"},
      {"a reaction never made", "DELETE", "/messages/101/reactions", {{"emoji_name", "tada"}}, "REACTION_DOES_NOT_EXIST"},
      {"a channel without topic", "POST", "/messages", {{"type", "stream"}, {"to", "general"}, {"content", "x"}},
       "BAD_REQUEST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer =
        server().call(c.method, "/api/v1" + c.path, c.body, (c.asOthello ? othello : iago).authorization());
    EXPECT_EQ(answer.status, 400) << answer.body.constData();
    // Every row expects status 400, so the code is what separates a bad narrow or a repeated
    // reaction from a plain bad request.
    EXPECT_EQ(answer.json()["code"].toString(), c.code);
  }
  // Othello can read message 100, so his refusal for message 110 concerns that message and not his
  // authorization.
  EXPECT_EQ(server().call("GET", "/api/v1/messages/100", {}, othello.authorization()).status, 200);
}

}  // namespace

// A forwarded block's "quote" fence renders as a block quote; a longer fence
// keeps a code fence inside it.
TEST_F(MessagesEventsTest, QuoteFencesRenderAsBlockQuotes) {
  const DemoUser iago = server().user();
  const DemoUser othello = server().user(QStringLiteral("othello@tavrel.test"));
  // In the first row "@_" gives a silent mention, shown without "@", and a single newline inside
  // the quote becomes a line break. In the second, the fence opened with four backticks is closed
  // only by four, so the lines of three stay as text. In the third, a fence that is never closed
  // runs to the end of the message.
  const struct {
    QString markdown;
    QString html;
  } rows[] = {
      {"@_**" + othello.fullName + "**\n```quote\nfirst line\nsecond\n```\nmine",
       "<p><span class=\"user-mention silent\" data-user-id=\"" + QString::number(othello.userId) + "\">" +
           othello.fullName + "</span></p>\n<blockquote>\n<p>first line<br>\nsecond</p>\n</blockquote>\n<p>mine</p>"},
      {"````quote\n```\ncode\n```\n````", "<blockquote>\n<p>```<br>\ncode<br>\n```</p>\n</blockquote>"},
      {"```quote\nunclosed", "<blockquote>\n<p>unclosed</p>\n</blockquote>"},
  };
  for (const auto& row : rows) {
    const qint64 id = api("POST", "/messages", iago,
                          {{"type", "direct"}, {"to", QString::number(othello.userId)}, {"content", row.markdown}})["id"]
                          .toInteger();
    // The message is fetched again by id, so the comparison covers the HTML the server returns to
    // readers.
    const auto message = api("GET", QStringLiteral("/messages/%1").arg(id), iago)["message"].toObject();
    EXPECT_EQ(message["content"].toString(), row.html) << row.markdown.toStdString();
  }
}
