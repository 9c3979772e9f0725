// The development server as a client sees it: real HTTP on loopback through
// QNetworkAccessManager and the Qt event loop.

#include "support/await.h"
#include "support/devserver.h"
#include "support/shared_corpus.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <memory>
#include <optional>

using testing_support::await;
using testing_support::DemoUser;
using testing_support::DevServer;
using testing_support::DevServerTest;
using testing_support::waitUntil;

namespace {

// Holds what the tests need of an answer after its QNetworkReply is gone. The order of the fields
// matters, as Client::send fills them by position. The status is 0 when no HTTP status arrived,
// for example after a dropped connection. A body that is not a JSON object parses to an empty
// object, so json() and code() then give empty values instead of failing, and the check that
// compares them reports the problem.
struct Reply {
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
  QString code() const { return json().value(QStringLiteral("code")).toString(); }
};

// Key and value are both percent-encoded, so an ampersand or equals sign inside a value cannot
// split a field. For example, event_types with the value ["message"] becomes
// event_types=%5B%22message%22%5D. A space becomes %20 and a plus sign %2B, so neither can be
// mistaken for the other. An empty list gives an empty body.
QByteArray formEncode(const QList<std::pair<QString, QString>>& fields) {
  QByteArray out;
  for (const auto& [key, value] : fields) {
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}

// A client of one server: QNetworkAccessManager with optional Basic authorization.
class Client {
 public:
  // The server is kept by reference and has to outlive the client, while the user is held by
  // value. Passing std::nullopt makes a client that sends no Authorization header of its own, as
  // the sign-in and authorization tests need.
  Client(const DevServer& server, std::optional<DemoUser> user) : server_(server), user_(std::move(user)) {}

  // A coroutine whose arguments are taken by value, because it goes on after the caller's
  // temporaries are gone. The client itself is reached through this and must live until the task
  // ends. A QCoro task starts running when it is called, so the request is on its way before
  // anyone awaits the result; the long poll tests build on that.
  QCoro::Task<Reply> send(QByteArray verb, QString pathAndQuery, QByteArray body = {}, QByteArray contentType = {},
                          QByteArray authorization = {}) {
    QNetworkRequest request(server_.url(pathAndQuery));
    // Authorization passed to the call wins over the client's user. An empty array counts as not
    // passed, so a request without the header is possible only with a client that has no user.
    if (!authorization.isEmpty()) {
      request.setRawHeader("Authorization", authorization);
    } else if (user_) {
      request.setRawHeader("Authorization", user_->authorization());
    }
    if (!contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply* reply = nam_.sendCustomRequest(request, verb, body);
    co_await reply;
    // Status, error and body are copied out before the reply is handed to deleteLater(). Deletion
    // waits for the event loop because the coroutine may have been resumed from a signal of this
    // very reply.
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), reply->readAll()};
    reply->deleteLater();
    co_return out;
  }

  // Waits for the answer before returning, as the two post helpers below do. A test that has to
  // act while a request is open uses send or poll instead and awaits the task later.
  Reply get(const QString& pathAndQuery, const QByteArray& authorization = {}) {
    return await(send("GET", pathAndQuery, {}, {}, authorization));
  }
  Reply postForm(const QString& path, const QList<std::pair<QString, QString>>& fields) {
    return await(send("POST", path, formEncode(fields), "application/x-www-form-urlencoded"));
  }
  Reply postJson(const QString& path, const QByteArray& json) {
    return await(send("POST", path, json, "application/json"));
  }

  // The default asks for three event types and leaves heartbeat out. The status is checked with
  // EXPECT because the ASSERT macros need a function that returns void; after a failed
  // registration the test therefore goes on with an empty queue id.
  QString registerQueue(const QString& eventTypesJson = QStringLiteral(R"(["message","subscription","realm_user"])")) {
    const Reply reply = postForm(QStringLiteral("/api/v1/register"), {{QStringLiteral("event_types"), eventTypesJson}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().value(QStringLiteral("queue_id")).toString();
  }
  // The last event id acknowledges everything up to it, and -1 acknowledges nothing, which suits
  // the first poll of a new queue. The queue id goes into the query as it is, without encoding.
  // With dont_block the server answers at once even if the queue is empty.
  static QString pollPath(const QString& queueId, qint64 lastEventId, bool dontBlock = false) {
    return QStringLiteral("/api/v1/events?queue_id=%1&last_event_id=%2&dont_block=%3")
        .arg(queueId)
        .arg(lastEventId)
        .arg(dontBlock ? QStringLiteral("true") : QStringLiteral("false"));
  }
  // The blocking kind of poll. It returns a running task, so the caller can inject an event or
  // expire the queue while the server holds the request, and then await the same task.
  QCoro::Task<Reply> poll(const QString& queueId, qint64 lastEventId) { return send("GET", pollPath(queueId, lastEventId)); }

 private:
  const DevServer& server_;
  std::optional<DemoUser> user_;
  QNetworkAccessManager nam_;
};

// Gives an empty array for an error answer too, so tests check the status or the exact number of
// events beside it.
QJsonArray events(const Reply& reply) { return reply.json().value(QStringLiteral("events")).toArray(); }

// Waits until the server holds a poll open on the queue.
bool pollIsWaiting(const DevServer& server, const QString& queueId) {
  // Asks the server for its queues again and again until this one has an open poll, and gives
  // false if the wait runs out. Tests call it between starting a poll and causing an event:
  // otherwise the event could arrive first, and the poll would be answered from the queue without
  // ever waiting.
  return waitUntil([&] {
    for (const QJsonValue& q : server.queues()) {
      const QJsonObject queue = q.toObject();
      if (queue.value(QStringLiteral("queue_id")).toString() == queueId) {
        return queue.value(QStringLiteral("active_polls")).toInt() > 0;
      }
    }
    return false;
  });
}

}  // namespace

// The client has no user, so a success here also proves that the endpoint asks for no
// authorization. The organization's address is expected under both realm_uri and realm_url at the
// server's default feature level; the older level without realm_url is covered by the test of the
// published keys.
TEST_F(DevServerTest, ServerSettingsDescribeTheOrganizationWithoutAuthorization) {
  Client client(server(), std::nullopt);
  const Reply reply = client.get(QStringLiteral("/api/v1/server_settings"));
  ASSERT_EQ(reply.status, 200);
  const QJsonObject s = reply.json();
  EXPECT_EQ(s.value(QStringLiteral("result")).toString(), QStringLiteral("success"));
  EXPECT_TRUE(s.value(QStringLiteral("msg")).isString());
  EXPECT_EQ(s.value(QStringLiteral("realm_name")).toString(), QStringLiteral("Tavrel Demo"));
  EXPECT_EQ(s.value(QStringLiteral("realm_uri")).toString(), server().baseUrl());
  EXPECT_EQ(s.value(QStringLiteral("realm_url")).toString(), server().baseUrl());
  // The leading slash makes the icon a path on this server, which is why it can be passed to
  // client.get below without taking a URL apart.
  EXPECT_TRUE(s.value(QStringLiteral("realm_icon")).toString().startsWith(QLatin1Char('/')));
  EXPECT_TRUE(s.value(QStringLiteral("external_authentication_methods")).isArray());
  EXPECT_TRUE(s.value(QStringLiteral("authentication_methods")).toObject().value(QStringLiteral("password")).toBool());
  EXPECT_GT(s.value(QStringLiteral("zulip_feature_level")).toInt(), 0);
  EXPECT_FALSE(s.value(QStringLiteral("zulip_version")).toString().isEmpty());
  EXPECT_TRUE(s.value(QStringLiteral("push_notifications_enabled")).isBool());
  EXPECT_TRUE(s.value(QStringLiteral("require_email_format_usernames")).isBool());
  EXPECT_TRUE(s.value(QStringLiteral("email_auth_enabled")).toBool());

  // The icon it names is served.
  EXPECT_EQ(client.get(s.value(QStringLiteral("realm_icon")).toString()).status, 200);
}

namespace {

// The keys the published API description lists under the first "properties:"
// after `from` (and under `under:` within it, when given), read from its text.
QStringList documentedKeys(const QStringList& lines, const QString& from, const QString& under = {}) {
  // Counts the characters that trimmed() removes. It strips both ends, so the result is the
  // indentation only for lines without trailing white space.
  auto indent = [](const QString& line) { return int(line.size() - line.trimmed().size()); };
  // The line has to match in full, its leading spaces included. If it is not there, the list of
  // keys stays empty.
  qsizetype i = lines.indexOf(from);
  if (i < 0) return {};
  if (!under.isEmpty()) {
    // Each loop steps forward before it looks, so the search goes on after the line found last. If
    // this one runs off the end, the next one stops at once, and the bounds check after it returns
    // an empty list.
    while (++i < lines.size() && lines[i].trimmed() != under + QLatin1Char(':')) {}
  }
  while (++i < lines.size() && lines[i].trimmed() != QLatin1String("properties:")) {}
  if (i >= lines.size()) return {};
  // Keys stand two spaces deeper than their "properties:" line. If that line is indented by 20,
  // lines at 22 are keys, lines at 24 belong to a key and are passed over, and the first line at
  // 20 or less ends the list. Blank lines are skipped beforehand, as their indentation would end
  // it too early.
  const int depth = indent(lines[i]) + 2;
  QStringList keys;
  for (++i; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty()) continue;
    if (indent(lines[i]) < depth) break;
    // Takes the text before the first colon, so "realm_url:" gives realm_url.
    if (indent(lines[i]) == depth) keys.append(lines[i].trimmed().section(QLatin1Char(':'), 0, 0));
  }
  return keys;
}

}  // namespace

// Every key of the answer is one the real server documents, at each version the
// server can play; keys of later versions are left out, as an older server does.
TEST(DevServerSettings, AnswerWithThePublishedKeysOfTheirLevel) {
  // The description is optional input: without it the test is skipped, not failed.
  const QString yaml = testing_support::sharedCorpusFile(QStringLiteral("server-api/zulip.yaml"));
  if (yaml.isEmpty()) GTEST_SKIP() << "no published API description beside the source tree";
  QFile file(yaml);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  const QStringList top = documentedKeys(lines, QStringLiteral("  /server_settings:"));
  const QStringList methods = documentedKeys(lines, QStringLiteral("  /server_settings:"), QStringLiteral("authentication_methods"));
  const QStringList external =
      documentedKeys(lines, QStringLiteral("  /server_settings:"), QStringLiteral("external_authentication_methods"));
  // Guards the reading of the description itself. If its layout changed and documentedKeys found
  // nothing, the checks below would blame the server for every key; one well-known key from each
  // of the three lists shows that the reading worked.
  ASSERT_TRUE(top.contains("realm_url") && methods.contains("password") && external.contains("login_url"))
      << top.join(' ').toStdString();

  // The levels lie on both sides of 257, where realm_url is expected to appear: 236 must answer
  // without it, 278 and 497 with it. The older realm_uri is expected at all three. A separate
  // server is started for each level, as the level is given on its command line.
  for (const int level : {236, 278, 497}) {
    SCOPED_TRACE(level);
    DevServer server(DevServer::Options{{}, std::nullopt, {QStringLiteral("--feature-level"), QString::number(level)}});
    const testing_support::HttpAnswer answer = server.call("GET", QStringLiteral("/api/v1/server_settings"));
    ASSERT_EQ(answer.status, 200);
    const QJsonObject s = answer.json();
    // The check goes one way: a key the description lacks is an error, while a documented key the
    // server leaves out is not noticed here.
    for (const QString& key : s.keys()) EXPECT_TRUE(top.contains(key)) << key.toStdString();
    for (const QString& key : s.value("authentication_methods").toObject().keys()) {
      EXPECT_TRUE(methods.contains(key)) << key.toStdString();
    }
    for (const QJsonValue& method : s.value("external_authentication_methods").toArray()) {
      for (const QString& key : method.toObject().keys()) EXPECT_TRUE(external.contains(key)) << key.toStdString();
    }
    EXPECT_EQ(s.contains("realm_url"), level >= 257);
    EXPECT_EQ(s.value("realm_uri").toString(), server.baseUrl());
    EXPECT_EQ(s.value("zulip_feature_level").toInt(), level);
  }
}

TEST_F(DevServerTest, FetchApiKeyChecksThePassword) {
  const DemoUser iago = server().user();
  // The second row writes the address partly in capitals and still signs in. A wrong password and
  // an unknown user give the same status and code, so the answer does not tell which of them was
  // wrong. The deactivated user sends the right password and is refused with a code of its own.
  struct Case {
    QString username;
    QString password;
    int status;
    QString code;
  } cases[] = {
      {iago.email, iago.password, 200, QString()},
      {QStringLiteral("IAGO@tavrel.test"), iago.password, 200, QString()},
      {iago.email, QStringLiteral("wrong"), 401, QStringLiteral("AUTHENTICATION_FAILED")},
      {QStringLiteral("nobody@tavrel.test"), iago.password, 401, QStringLiteral("AUTHENTICATION_FAILED")},
      {QStringLiteral("yorick@tavrel.test"), server().user(QStringLiteral("yorick@tavrel.test")).password, 401,
       QStringLiteral("USER_DEACTIVATED")},
  };
  Client client(server(), std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.username.toStdString() + " / " + c.password.toStdString());
    const Reply reply = client.postForm(QStringLiteral("/api/v1/fetch_api_key"),
                                        {{QStringLiteral("username"), c.username}, {QStringLiteral("password"), c.password}});
    EXPECT_EQ(reply.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(reply.json().value(QStringLiteral("result")).toString(), QStringLiteral("error"));
      EXPECT_EQ(reply.code(), c.code);
      EXPECT_FALSE(reply.json().value(QStringLiteral("msg")).toString().isEmpty());
      continue;
    }
    // Both rows that succeed belong to the same demo user, so the expected values can be fixed.
    // The email is compared with the stored spelling, not with the one that was typed, which
    // differs in the second row.
    EXPECT_EQ(reply.json().value(QStringLiteral("api_key")).toString(), iago.apiKey);
    EXPECT_EQ(reply.json().value(QStringLiteral("email")).toString(), iago.email);
    EXPECT_EQ(reply.json().value(QStringLiteral("user_id")).toInteger(), iago.userId);
  }
}

TEST_F(DevServerTest, ApiCallsNeedBasicAuthorization) {
  const DemoUser iago = server().user();
  const DemoUser yorick = server().user(QStringLiteral("yorick@tavrel.test"));
  // The rows separate two kinds of refusal. A header that cannot be read as a name and key
  // (absent, of another scheme, or Base64 of a text without a colon) gives UNAUTHORIZED. A
  // readable pair with the wrong key gives INVALID_API_KEY, also when the key is a real one of
  // another user. A deactivated user with the correct key gets USER_DEACTIVATED.
  struct Case {
    const char* name;
    QByteArray authorization;
    int status;
    QString code;
  } cases[] = {
      {"none", QByteArray(), 401, QStringLiteral("UNAUTHORIZED")},
      {"not basic", "Bearer " + iago.apiKey.toUtf8(), 401, QStringLiteral("UNAUTHORIZED")},
      {"no colon", "Basic " + iago.email.toUtf8().toBase64(), 401, QStringLiteral("UNAUTHORIZED")},
      {"wrong key", "Basic " + (iago.email + QStringLiteral(":x")).toUtf8().toBase64(), 401, QStringLiteral("INVALID_API_KEY")},
      {"other user's key", "Basic " + (iago.email + QLatin1Char(':') + yorick.apiKey).toUtf8().toBase64(), 401,
       QStringLiteral("INVALID_API_KEY")},
      {"deactivated", yorick.authorization(), 401, QStringLiteral("USER_DEACTIVATED")},
      {"good", iago.authorization(), 200, QString()},
  };
  // Needs to be a client without a user: in the first row the authorization is empty, and send
  // would otherwise fill in the user's own header.
  Client client(server(), std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = client.get(QStringLiteral("/api/v1/users/me"), c.authorization);
    EXPECT_EQ(reply.status, c.status);
    // Holds for the good row as well: a success has no code, so the lookup gives an empty string,
    // which equals the QString() in the table.
    EXPECT_EQ(reply.code(), c.code);
    if (c.status != 200) continue;
    const QJsonObject me = reply.json();
    EXPECT_EQ(me.value(QStringLiteral("user_id")).toInteger(), iago.userId);
    EXPECT_EQ(me.value(QStringLiteral("email")).toString(), iago.email);
    EXPECT_EQ(me.value(QStringLiteral("full_name")).toString(), iago.fullName);
    EXPECT_EQ(me.value(QStringLiteral("role")).toInt(), 200);
    EXPECT_TRUE(me.value(QStringLiteral("is_admin")).toBool());
    EXPECT_TRUE(me.value(QStringLiteral("profile_data")).isObject());
    EXPECT_TRUE(me.value(QStringLiteral("avatar_url")).toString().startsWith(server().baseUrl()));
  }
  // Registering a queue is guarded the same way.
  EXPECT_EQ(client.postForm(QStringLiteral("/api/v1/register"), {}).status, 401);
}

TEST_F(DevServerTest, LongPollWaitsForAnInjectedMessage) {
  const DemoUser iago = server().user();
  Client client(server(), iago);
  // The initial state holds what fetch_event_types asks for, as the chat server's does.
  const Reply bare = client.postForm(QStringLiteral("/api/v1/register?apply_markdown=true"),
                                     {{QStringLiteral("event_types"), QStringLiteral(R"(["message"])")}});
  ASSERT_EQ(bare.status, 200) << bare.body.toStdString();
  // These keys belong to event types that this registration did not ask for, so they have to be
  // absent. The second registration below names the types in fetch_event_types and gets them,
  // while its event_types still lists messages alone.
  for (const char* key : {"realm_jitsi_server_url", "server_emoji_data_url", "max_stream_name_length", "user_topics",
                          "subscriptions"}) {
    EXPECT_FALSE(bare.json().contains(QLatin1String(key))) << key;
  }
  // QJsonValue has one number type, so isDouble() here means any JSON number, whole ones included.
  EXPECT_TRUE(bare.json().value(QStringLiteral("max_message_id")).isDouble());
  const Reply registered = client.postForm(
      QStringLiteral("/api/v1/register?apply_markdown=true"),
      {{QStringLiteral("event_types"), QStringLiteral(R"(["message"])")},
       {QStringLiteral("fetch_event_types"), QStringLiteral(R"(["message","realm","user_topic","subscription"])")},
       {QStringLiteral("client_capabilities"), QStringLiteral(R"({"simplified_presence_events":true})")}});
  ASSERT_EQ(registered.status, 200) << registered.body.toStdString();
  const QJsonObject answer = registered.json();
  const QString queueId = answer.value(QStringLiteral("queue_id")).toString();
  // A new queue starts at -1, the value the first poll sends back. The first event then has the id
  // 0, as checked below.
  EXPECT_EQ(answer.value(QStringLiteral("last_event_id")).toInteger(), -1);
  for (const char* key : {"realm_jitsi_server_url", "server_emoji_data_url", "zulip_version"}) {
    EXPECT_TRUE(answer.value(QLatin1String(key)).isString()) << key;
  }
  for (const char* key : {"max_stream_name_length", "max_stream_description_length", "zulip_feature_level"}) {
    EXPECT_TRUE(answer.value(QLatin1String(key)).isDouble()) << key;
  }
  EXPECT_TRUE(answer.value(QStringLiteral("user_topics")).isArray());
  // The user's four channels with their mutes; none is muted in the fixture.
  const QJsonArray subscriptions = answer.value(QStringLiteral("subscriptions")).toArray();
  // Stops the test on another count, since a loop over an empty list would pass without checking
  // anything.
  ASSERT_EQ(subscriptions.size(), 4);
  for (const QJsonValue& subscription : subscriptions) {
    EXPECT_FALSE(subscription.toObject().value(QStringLiteral("is_muted")).toBool());
    EXPECT_TRUE(subscription.toObject().value(QStringLiteral("in_home_view")).toBool());
    EXPECT_FALSE(subscription.toObject().contains(QStringLiteral("subscribers")));
  }
  EXPECT_TRUE(answer.value(QStringLiteral("unsubscribed")).isArray());
  EXPECT_TRUE(answer.value(QStringLiteral("never_subscribed")).isArray());

  // The order matters: the poll is sent, the server is seen to hold it, and then the message is
  // injected. The answer can therefore come only from waking the waiting poll.
  auto poll = client.poll(queueId, -1);
  ASSERT_TRUE(pollIsWaiting(server(), queueId));
  const qint64 messageId = server().injectMessage(QJsonObject{
      {QStringLiteral("sender"), QStringLiteral("othello@tavrel.test")},
      {QStringLiteral("type"), QStringLiteral("direct")},
      {QStringLiteral("to"), QJsonArray{iago.email}},
      {QStringLiteral("content"), QStringLiteral(R"(<p>Hi <span class="user-mention" data-user-id="8">@Iago Rossi</span></p>)")},
  });
  // The task cannot be copied, so it is moved into await, and poll is not used afterwards.
  const Reply polled = await(std::move(poll));
  ASSERT_EQ(polled.status, 200) << polled.body.toStdString();
  EXPECT_EQ(polled.json().value(QStringLiteral("queue_id")).toString(), queueId);
  const QJsonArray received = events(polled);
  ASSERT_EQ(received.size(), 1);
  const QJsonObject event = received[0].toObject();
  EXPECT_EQ(event.value(QStringLiteral("type")).toString(), QStringLiteral("message"));
  EXPECT_EQ(event.value(QStringLiteral("id")).toInteger(), 0);
  // The flags stand beside the message in the event, not inside it. This one comes from the
  // user-mention span in the injected content.
  EXPECT_EQ(event.value(QStringLiteral("flags")).toArray(), QJsonArray{QStringLiteral("mentioned")});
  const QJsonObject message = event.value(QStringLiteral("message")).toObject();
  EXPECT_EQ(message.value(QStringLiteral("id")).toInteger(), messageId);
  EXPECT_EQ(message.value(QStringLiteral("sender_id")).toInteger(), 10);
  // The message was injected with the type "direct" and is delivered as "private". Its
  // display_recipient lists the people of the conversation, here the sender and the one receiver,
  // hence 2.
  EXPECT_EQ(message.value(QStringLiteral("type")).toString(), QStringLiteral("private"));
  EXPECT_EQ(message.value(QStringLiteral("display_recipient")).toArray().size(), 2);
  EXPECT_TRUE(message.value(QStringLiteral("recipient_id")).isDouble());
  EXPECT_FALSE(message.contains(QStringLiteral("stream_id")));

  // Acknowledged events are gone; a non-blocking poll answers at once.
  const Reply after = client.get(Client::pollPath(queueId, 0, true));
  ASSERT_EQ(after.status, 200);
  EXPECT_TRUE(events(after).isEmpty());
}

TEST_F(DevServerTest, EventsReachOnlyQueuesRegisteredForTheirType) {
  const DemoUser iago = server().user();
  const DemoUser othello = server().user(QStringLiteral("othello@tavrel.test"));
  Client iagoClient(server(), iago);
  Client othelloClient(server(), othello);
  const QString messagesOnly = iagoClient.registerQueue(QStringLiteral(R"(["message"])"));
  // A JSON body works as well as a form.
  const Reply typingReply = iagoClient.postJson(QStringLiteral("/api/v1/register"), R"({"event_types":["typing"]})");
  const QString typingOnly = typingReply.json().value(QStringLiteral("queue_id")).toString();
  // Registers without naming event types. The typing event that arrives below shows that such a
  // queue is not limited to a chosen list.
  const Reply allReply = othelloClient.postForm(QStringLiteral("/api/v1/register"), {});
  const QString everything = allReply.json().value(QStringLiteral("queue_id")).toString();
  // An empty id would make the polls below fail with an unrelated error, so the test ends here if
  // a registration did not work.
  ASSERT_FALSE(typingOnly.isEmpty());
  ASSERT_FALSE(everything.isEmpty());

  const QJsonObject typing{{QStringLiteral("type"), QStringLiteral("typing")}, {QStringLiteral("op"), QStringLiteral("start")}};
  // pushEvent returns how many queues took the event. Addressed to one user, it reaches that
  // user's typing queue and skips the one for messages: 1. Sent to everybody, it also reaches the
  // other user's open-ended queue: 2.
  EXPECT_EQ(server().pushEvent(typing, iago.userId), 1);
  EXPECT_EQ(server().pushEvent(typing), 2);
  // A channel message reaches the subscribers only: Iago is subscribed to "design", Othello is not.
  server().injectMessage(QJsonObject{{QStringLiteral("sender"), QStringLiteral("cordelia@tavrel.test")},
                                     {QStringLiteral("type"), QStringLiteral("stream")},
                                     {QStringLiteral("to"), QStringLiteral("design")},
                                     {QStringLiteral("topic"), QStringLiteral("icon set")},
                                     {QStringLiteral("content"), QStringLiteral("<p>New icons</p>")}});

  const auto types = [](const Reply& reply) {
    QStringList out;
    for (const QJsonValue& e : events(reply)) out << e.toObject().value(QStringLiteral("type")).toString();
    return out;
  };
  // Neither of the two typing events is in this queue; it holds the channel message alone. The
  // polls do not block, so a missing event shows up as a short list instead of a long wait.
  EXPECT_EQ(types(iagoClient.get(Client::pollPath(messagesOnly, -1, true))), QStringList{QStringLiteral("message")});
  EXPECT_EQ(types(iagoClient.get(Client::pollPath(typingOnly, -1, true))),
            (QStringList{QStringLiteral("typing"), QStringLiteral("typing")}));
  // One typing event, from the push to everybody. The channel message is absent although the queue
  // takes other types freely, because delivery also depends on the subscription.
  EXPECT_EQ(types(othelloClient.get(Client::pollPath(everything, -1, true))), QStringList{QStringLiteral("typing")});
  // A queue belongs to the user who registered it.
  EXPECT_EQ(othelloClient.get(Client::pollPath(messagesOnly, -1, true)).status, 400);
}

class ShortHeartbeatTest : public DevServerTest {
 protected:
  // Sets the second option to 0.3 and leaves the others empty, so that an idle poll is answered
  // soon enough for a test that waits for it.
  DevServer::Options serverOptions() const override { return {{}, 0.3, {}}; }
};

// Nothing is injected here, so an answer to the blocking poll can come only from the heartbeat.
// The queue was registered without the heartbeat type, which shows that heartbeats arrive unasked.
TEST_F(ShortHeartbeatTest, IdlePollAnswersWithAHeartbeat) {
  Client client(server(), server().user());
  const QString queueId = client.registerQueue();
  const Reply first = await(client.poll(queueId, -1));
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(events(first).size(), 1);
  // Compares the whole object, so an additional key in the heartbeat would fail as well.
  EXPECT_EQ(events(first)[0].toObject(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("heartbeat")}, {QStringLiteral("id"), 0}}));
  // The heartbeat is acknowledged like any event; the next one gets the next id.
  const Reply second = await(client.poll(queueId, 0));
  // The second poll acknowledged id 0. A single event with id 1 shows both that the first
  // heartbeat left the queue and that the numbering went on.
  ASSERT_EQ(events(second).size(), 1);
  EXPECT_EQ(events(second)[0].toObject().value(QStringLiteral("id")).toInteger(), 1);
}

TEST_F(DevServerTest, LostQueuesAnswerBadEventQueueId) {
  Client client(server(), server().user());
  // The one answer expected in every case of a lost queue. The code tells a client that it has to
  // register again rather than repeat the poll, and the echoed id names the queue concerned.
  const auto expectLost = [](const Reply& reply, const QString& queueId) {
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.code(), QStringLiteral("BAD_EVENT_QUEUE_ID"));
    EXPECT_EQ(reply.json().value(QStringLiteral("queue_id")).toString(), queueId);
    EXPECT_EQ(reply.json().value(QStringLiteral("result")).toString(), QStringLiteral("error"));
  };

  // Expired while a poll waits on it: the waiting poll gets the error at once.
  const QString expired = client.registerQueue();
  // The poll has to be open before the queue expires; otherwise this would repeat the case two
  // lines further on, where the queue is already gone when the poll arrives.
  auto waiting = client.poll(expired, -1);
  ASSERT_TRUE(pollIsWaiting(server(), expired));
  server().expireQueue(expired);
  expectLost(await(std::move(waiting)), expired);
  expectLost(await(client.poll(expired, -1)), expired);

  // Deleted by its owner.
  const QString deleted = client.registerQueue();
  EXPECT_EQ(await(client.send("DELETE", QStringLiteral("/api/v1/events?queue_id=") + deleted)).status, 200);
  expectLost(await(client.poll(deleted, -1)), deleted);

  // Never registered, and dropped by a reset.
  expectLost(await(client.poll(QStringLiteral("no-such-queue"), -1)), QStringLiteral("no-such-queue"));
  // Registered before the reset, so its id was valid once, unlike the made-up id above. The error
  // shows that a reset does not keep queues.
  const QString beforeReset = client.registerQueue();
  server().reset();
  expectLost(await(client.poll(beforeReset, -1)), beforeReset);
}

TEST_F(DevServerTest, MalformedRequestsGetTheErrorShapeWith400) {
  Client client(server(), server().user());
  const QString queueId = client.registerQueue();
  // The requests run while the table is being built, one after another, and the loop below only
  // compares the stored replies. A request added here must therefore not depend on the checks of
  // an earlier row. The rows cover text that is not JSON, JSON of the wrong type, and parameters
  // that are missing or do not parse; a missing one has its own code.
  struct Case {
    const char* name;
    Reply reply;
    QString code;
  } cases[] = {
      {"event_types not JSON",
       client.postForm(QStringLiteral("/api/v1/register"), {{QStringLiteral("event_types"), QStringLiteral("[message")}}),
       QStringLiteral("BAD_REQUEST")},
      {"event_types not a list",
       client.postForm(QStringLiteral("/api/v1/register"), {{QStringLiteral("event_types"), QStringLiteral(R"("message")")}}),
       QStringLiteral("BAD_REQUEST")},
      {"JSON body not an object", client.postJson(QStringLiteral("/api/v1/register"), "[1,2"), QStringLiteral("BAD_REQUEST")},
      {"apply_markdown not a boolean",
       client.postForm(QStringLiteral("/api/v1/register?apply_markdown=yes"), {}), QStringLiteral("BAD_REQUEST")},
      {"poll without queue_id", client.get(QStringLiteral("/api/v1/events?last_event_id=-1")),
       QStringLiteral("REQUEST_VARIABLE_MISSING")},
      {"last_event_id not a number",
       client.get(QStringLiteral("/api/v1/events?queue_id=%1&last_event_id=abc").arg(queueId)), QStringLiteral("BAD_REQUEST")},
      {"fetch_api_key without password",
       client.postForm(QStringLiteral("/api/v1/fetch_api_key"), {{QStringLiteral("username"), QStringLiteral("iago@tavrel.test")}}),
       QStringLiteral("REQUEST_VARIABLE_MISSING")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.reply.status, 400);
    EXPECT_EQ(c.reply.json().value(QStringLiteral("result")).toString(), QStringLiteral("error"));
    EXPECT_EQ(c.reply.code(), c.code);
    EXPECT_FALSE(c.reply.json().value(QStringLiteral("msg")).toString().isEmpty());
  }
  // The control API answers in the same shape.
  const auto control = server().call("POST", QStringLiteral("/devserver/messages"), QJsonObject{{QStringLiteral("type"), QStringLiteral("stream")}});
  EXPECT_EQ(control.status, 400);
  EXPECT_EQ(control.json().value(QStringLiteral("code")).toString(), QStringLiteral("REQUEST_VARIABLE_MISSING"));
}

TEST_F(DevServerTest, UnknownPathsGet404AndWrongMethods405) {
  Client client(server(), server().user());
  // One path under the API, one outside it and one under the control prefix, since all three have
  // to answer with a JSON error and not with a bare page. The code only has to be present; its
  // value is not fixed.
  for (const QString& path : {QStringLiteral("/api/v1/no_such_endpoint"), QStringLiteral("/no/such/page"),
                              QStringLiteral("/devserver/nothing")}) {
    SCOPED_TRACE(path.toStdString());
    const Reply reply = client.get(path);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.json().value(QStringLiteral("result")).toString(), QStringLiteral("error"));
    EXPECT_FALSE(reply.code().isEmpty());
  }
  // The path exists but does not take this method, which is what separates 405 from the 404 above.
  EXPECT_EQ(await(client.send("DELETE", QStringLiteral("/api/v1/server_settings"))).status, 405);
}

TEST_F(DevServerTest, PollFaultsFailDelayAndDropPolls) {
  Client client(server(), server().user());
  const QString queueId = client.registerQueue();
  // The poll does not block: on this empty queue a blocking one would be held open, and the checks
  // for 200 and for the elapsed time would measure that wait instead of the faults.
  const QString path = Client::pollPath(queueId, -1, true);

  // The fault is counted: with 2 ordered, two polls fail with the given status and code, and the
  // third succeeds.
  server().failPolls(2, 503, QStringLiteral("SERVER_BUSY"));
  for (int i = 0; i < 2; ++i) {
    const Reply failed = client.get(path);
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.code(), QStringLiteral("SERVER_BUSY"));
  }
  EXPECT_EQ(client.get(path).status, 200);

  // A dropped connection brings no HTTP status, so the network error is checked instead. The count
  // is 1, and the next poll gets through.
  server().dropConnections(1);
  EXPECT_EQ(client.get(path).error, QNetworkReply::RemoteHostClosedError);
  EXPECT_EQ(client.get(path).status, 200);

  // Unlike the counted faults, the delay lasts until it is changed, so it is set back to 0 at the
  // end. Just the lower bound is checked, because the upper one depends on the load of the
  // machine.
  server().delayPolls(300);
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(client.get(path).status, 200);
  EXPECT_GE(timer.elapsed(), 300);
  server().delayPolls(0);
}

// An injected failure of a path hits the next answer of that path, or with a
// method only that method's, whatever else asks for the path first.
TEST_F(DevServerTest, InjectedPathFailuresHitTheirMethodOnly) {
  Client client(server(), server().user());
  const QString path = QStringLiteral("/api/v1/messages");
  const QString page = path + QStringLiteral("?anchor=newest&num_before=1&num_after=0");
  const QList<std::pair<QString, QString>> send = {{QStringLiteral("type"), QStringLiteral("stream")},
                                                    {QStringLiteral("to"), QStringLiteral("general")},
                                                    {QStringLiteral("topic"), QStringLiteral("failures")},
                                                    {QStringLiteral("content"), QStringLiteral("hello")}};

  // The method is given in small letters and matches POST. The GET that comes first passes and
  // does not use up the one failure, so the first POST gets it and the second succeeds. Without a
  // status in the order, the failure is a 500.
  server().call("POST", QStringLiteral("/devserver/fail_path"), {{"path", path}, {"method", "post"}, {"count", 1}});
  EXPECT_EQ(client.get(page).status, 200);
  const Reply failed = client.postForm(path, send);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.code(), QStringLiteral("INTERNAL_SERVER_ERROR"));
  EXPECT_EQ(client.postForm(path, send).status, 200);

  // No method this time, so the first request for the path takes the failure, here the GET, and
  // the POST after it is answered normally.
  server().call("POST", QStringLiteral("/devserver/fail_path"), {{"path", path}, {"count", 1}});
  EXPECT_EQ(client.get(page).status, 500);
  EXPECT_EQ(client.postForm(path, send).status, 200);
}

TEST_F(DevServerTest, RequestLogHidesCredentials) {
  const DemoUser iago = server().user();
  Client client(server(), iago);
  // Empties the log, so that the count and the positions checked below refer to the two client
  // calls of this test.
  server().clearRequests();
  client.postForm(QStringLiteral("/api/v1/fetch_api_key"),
                  {{QStringLiteral("username"), iago.email}, {QStringLiteral("password"), iago.password}});
  client.get(QStringLiteral("/api/v1/users/me?x=1"));
  server().pushEvent(QJsonObject{{QStringLiteral("type"), QStringLiteral("heartbeat")}});  // control calls are not logged

  const QJsonArray log = server().requests();
  ASSERT_EQ(log.size(), 2);
  const QJsonObject signIn = log[0].toObject();
  EXPECT_EQ(signIn.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
  EXPECT_EQ(signIn.value(QStringLiteral("path")).toString(), QStringLiteral("/api/v1/fetch_api_key"));
  // The name of the field stays readable in the logged body and its value is replaced, so a log
  // still shows that a password was sent.
  EXPECT_TRUE(signIn.value(QStringLiteral("body")).toString().contains(QStringLiteral("password=[redacted]")));
  const QJsonObject me = log[1].toObject();
  EXPECT_EQ(me.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Authorization")).toString(),
            QStringLiteral("[redacted]"));
  EXPECT_EQ(me.value(QStringLiteral("query")).toObject().value(QStringLiteral("x")).toString(), QStringLiteral("1"));
  EXPECT_EQ(me.value(QStringLiteral("user_id")).toInteger(), iago.userId);

  // Searches the text of the complete log, which also catches a credential in a field that the
  // checks above do not look at.
  const QByteArray whole = QJsonDocument(log).toJson();
  EXPECT_FALSE(whole.contains(iago.apiKey.toUtf8()));
  EXPECT_FALSE(whole.contains(iago.password.toUtf8()));
  // "Basic " is 6 characters long; cutting it off leaves the Base64 text, which would otherwise be
  // missed if it were logged without the scheme.
  EXPECT_FALSE(whole.contains(iago.authorization().mid(6)));
}

// Answers are encoded as the request accepts (Brotli first, then gzip), and the
// client's own decoding gives back the plain answer.
TEST_F(DevServerTest, AnswersAreEncodedAsTheClientAccepts) {
  const DemoUser iago = server().user();
  QNetworkAccessManager nam;
  // A null acceptEncoding leaves the header to Qt, which then decodes the body by itself; any
  // other value is sent as given. The test relies on null and empty being different here. The
  // result is copied out before the reply is released.
  const auto fetch = [&](const QString& path, const QByteArray& acceptEncoding) {
    QNetworkRequest request(server().url(path));
    request.setRawHeader("Authorization", iago.authorization());
    // Set by hand, the header also leaves the body as it came.
    if (!acceptEncoding.isNull()) request.setRawHeader("Accept-Encoding", acceptEncoding);
    QNetworkReply* reply = nam.get(request);
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    const auto answer = std::make_pair(reply->rawHeader("Content-Encoding"), reply->readAll());
    reply->deleteLater();
    return answer;
  };
  for (const QString& path : {QStringLiteral("/api/v1/users/me/subscriptions"),
                              QStringLiteral("/api/v1/messages?anchor=newest&num_before=100&num_after=0")}) {
    SCOPED_TRACE(path.toStdString());
    // The identity answer is the yardstick: its parsed object is what the decoded answers must
    // equal, and its size is what the encoded ones must stay below.
    const auto [plainCoding, plain] = fetch(path, "identity");
    EXPECT_TRUE(plainCoding.isEmpty());
    const QJsonObject expected = QJsonDocument::fromJson(plain).object();
    ASSERT_EQ(expected.value(QStringLiteral("result")).toString(), QStringLiteral("success"));
    // Brotli is chosen in the second row although it is listed last, so the order in the header
    // does not decide. In the third row q=0 forbids it and gzip is taken. The server does not
    // offer deflate, so the last row comes back plain, with no Content-Encoding.
    const struct {
      QByteArray accepted;
      QByteArray coding;
    } rows[] = {{"gzip", "gzip"}, {"gzip, deflate, br", "br"}, {"br;q=0, gzip", "gzip"}, {"deflate", ""}};
    for (const auto& row : rows) {
      const auto [coding, body] = fetch(path, row.accepted);
      EXPECT_EQ(coding, row.coding) << row.accepted.constData();
      if (row.coding.isEmpty()) {
        // Objects are compared, not bytes, so the order of keys does not matter.
        EXPECT_EQ(QJsonDocument::fromJson(body).object(), expected);
      } else {
        // The body is still encoded here and cannot be parsed directly; a smaller size than the
        // plain one is the sign that it was really compressed.
        EXPECT_LT(body.size(), plain.size());
      }
    }
    // What the client asks for by itself, decoded by it.
    const auto [_, decoded] = fetch(path, QByteArray());
    EXPECT_EQ(QJsonDocument::fromJson(decoded).object(), expected);
  }
}

TEST_F(DevServerTest, EmojiListKeepsItsOrder) {
  Client client(server(), server().user());
  const Reply registered = client.postForm(QStringLiteral("/api/v1/register"), {});
  const QUrl emojiUrl(registered.json().value(QStringLiteral("server_emoji_data_url")).toString());
  // The address comes from the server as a full URL. Once it is known to point at this server, its
  // path alone is enough for client.get.
  ASSERT_EQ(emojiUrl.authority(), server().url(QStringLiteral("/")).authority());
  const Reply emoji = client.get(emojiUrl.path());
  ASSERT_EQ(emoji.status, 200);
  // A QJsonObject sorts its keys, so it can be used to look up names but not to see the order
  // served. The order is therefore checked on the raw body below.
  const QJsonObject codeToNames = emoji.json().value(QStringLiteral("code_to_names")).toObject();
  EXPECT_EQ(codeToNames.value(QStringLiteral("1f44d")).toArray().first().toString(), QStringLiteral("+1"));
  // Served in fixture order, which is not the sorted order.
  EXPECT_LT(emoji.body.indexOf("\"1f600\""), emoji.body.indexOf("\"1f44d\""));
}

// Uses a server of its own instead of the fixture's, because the test ends the process itself and
// checks its exit code.
TEST(DevServerProcess, StopsCleanlyWhileALongPollIsOpen) {
  DevServer server;
  Client client(server, server.user());
  const QString queueId = client.registerQueue();
  // The task is kept and awaited after the stop, so the outcome of the request that was open at
  // that moment is seen. It has to be confirmed as waiting first, or the server might stop before
  // the poll reached it.
  auto poll = client.poll(queueId, -1);
  ASSERT_TRUE(pollIsWaiting(server, queueId));
  EXPECT_EQ(server.stop(), 0);
  // The poll was answered or cut off, not left hanging.
  EXPECT_NO_THROW(await(std::move(poll)));
}
