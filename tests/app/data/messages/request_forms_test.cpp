// The request forms of the messages operations against servers of two old
// feature levels and the current one: the development server refuses what such
// a server refuses, and the client sends only what its server takes.

#include "messages_chain_fixture.h"

#include "domain/messages/usecases/messages_use_cases.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "domain/organizations/entities/server_feature_level.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QStringList>

namespace {

using testing_support::await;

// Before the "direct" and "dm" words; before "channel", null narrows and "message_ids"; the current one.
constexpr int kOlder = 170;
// Above 177 and 174 but one below 237, so this server knows the direct-message words and still
// refuses a null narrow and the channel words.
constexpr int kOld = 236;
// Above each threshold used in these tests except kNever; the highest of those is 300.
constexpr int kCurrent = 497;

// The test parameter is the feature level. A server of that level backs each run, so an
// expectation must be worked out from GetParam() and hold for all three levels.
class RequestFormsTest : public messages_testing::MessagesChainTest, public ::testing::WithParamInterface<int> {
 protected:
  testing_support::DevServer::Options serverOptions() const override {
    return {{}, 0.3, {QStringLiteral("--feature-level"), QString::number(GetParam())}};
  }

  // Sends a request straight to the server, past the client's own choice of form, and gives back
  // just the HTTP status. Parameters go in the query string for POST too. Values are
  // percent-encoded because the JSON narrows hold quotes and brackets; keys are not, so they must
  // be plain words.
  int status(const QByteArray& method, const QString& path, const QList<std::pair<QString, QString>>& params) {
    QStringList query;
    for (const auto& [key, value] : params) query << key + "=" + QString::fromUtf8(QUrl::toPercentEncoding(value));
    const QString target = path + (params.isEmpty() ? QString() : "?" + query.join('&'));
    return server().call(method, target, {}, me.authorization()).status;
  }

  // Puts a message from another user into general > forms and returns its id, so that the fetches
  // and reactions below have something to find. It goes in by injection, not through the endpoint
  // whose accepted words depend on the level.
  qint64 channelMessage() {
    return server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                              {"to", "general"}, {"topic", "forms"}, {"content", "<p>form</p>"}});
  }
};

TEST_P(RequestFormsTest, TheServerTakesWhatItsLevelKnows) {
  const int level = GetParam();
  const qint64 message = channelMessage();
  const QString page = "/api/v1/messages";
  const QList<std::pair<QString, QString>> window{{"anchor", "newest"}, {"num_before", "5"}, {"num_after", "0"}};
  struct Row {
    const char* name;
    QByteArray method;
    QString path;
    QList<std::pair<QString, QString>> params;
    // The level the form came with, and the answer of older servers.
    int since;
    // Matters only where since is above the level. Rows with since 0 are expected to give 200 at
    // every level, so their 0 here is never compared.
    int before;
  };
  // Higher than any level under test, so a row with it expects its refusal from the current server
  // as well.
  constexpr int kNever = 1000000;
  // Returns a new list and leaves window as it was. The message_ids row does not use it, because
  // that form has to come without an anchor.
  const auto withWindow = [&](QList<std::pair<QString, QString>> extra) { return window + extra; };
  const QList<Row> rows{
      {"no narrow", "GET", page, window, 0, 0},
      {"an empty narrow", "GET", page, withWindow({{"narrow", "[]"}}), 0, 0},
      {"a null narrow", "GET", page, withWindow({{"narrow", "null"}}), 237, 400},
      {"the stream operator", "GET", page, withWindow({{"narrow", R"([{"operator":"stream","operand":1}])"}}), 0, 0},
      {"the channel operator", "GET", page, withWindow({{"narrow", R"([{"operator":"channel","operand":1}])"}}), 250, 400},
      {"the pm-with operator", "GET", page, withWindow({{"narrow", R"([{"operator":"pm-with","operand":[9]}])"}}), 0, 0},
      {"the dm operator", "GET", page, withWindow({{"narrow", R"([{"operator":"dm","operand":[9]}])"}}), 177, 400},
      {"is:private", "GET", page, withWindow({{"narrow", R"([{"operator":"is","operand":"private"}])"}}), 0, 0},
      {"is:dm", "GET", page, withWindow({{"narrow", R"([{"operator":"is","operand":"dm"}])"}}), 177, 400},
      {"is:unread", "GET", page, withWindow({{"narrow", R"([{"operator":"is","operand":"unread"}])"}}), 0, 0},
      {"message ids without an anchor", "GET", page, {{"message_ids", QString("[%1]").arg(message)}}, 300, 400},
      {"a channel message as \"stream\"", "POST", page,
       {{"type", "stream"}, {"to", "general"}, {"topic", "forms"}, {"content", "a"}}, 0, 0},
      {"a channel message as \"channel\"", "POST", page,
       {{"type", "channel"}, {"to", "general"}, {"topic", "forms"}, {"content", "b"}}, 248, 400},
      {"a direct message as \"private\"", "POST", page, {{"type", "private"}, {"to", "[9]"}, {"content", "c"}}, 0, 0},
      {"a direct message as \"direct\"", "POST", page, {{"type", "direct"}, {"to", "[9]"}, {"content", "d"}}, 174, 400},
      {"a user's status", "GET", "/api/v1/users/9/status", {}, 262, 404},
      {"a reaction named as the server names it", "POST", QString("%1/%2/reactions").arg(page).arg(message),
       {{"emoji_name", "smile"}}, 0, 0},
      {"a reaction named as Unicode names it", "POST", QString("%1/%2/reactions").arg(page).arg(message),
       {{"emoji_name", "red_apple"}}, 0, 0},
      {"a reaction of no emoji", "POST", QString("%1/%2/reactions").arg(page).arg(message),
       {{"emoji_name", "no_such_emoji"}}, kNever, 400},
  };
  for (const Row& row : rows) {
    // At level 236 the dm operator (since 177) must give 200 and the channel operator (since 250)
    // must give 400. The row's name is printed on failure, and the loop goes on to the remaining
    // rows.
    EXPECT_EQ(status(row.method, row.path, row.params), level >= row.since ? 200 : row.before) << row.name;
  }
}

TEST_P(RequestFormsTest, TheClientSendsTheFormsOfItsServer) {
  const int level = GetParam();
  // The forms checked below follow from the level the client holds for this base URL, so the test
  // stops here if that level is unknown or different.
  ASSERT_EQ(ServerFeatureLevel::of(server().baseUrl()), level);
  const qint64 message = channelMessage();
  GetMessagesUseCase getMessages(repository);

  // An absent narrow and a list are different inputs here: std::nullopt stands for no narrow at
  // all. The window is the newest message and up to five before it.
  const auto fetch = [&](std::optional<QList<MessageNarrowEntity>> narrow) {
    MessagesRequestEntity request;
    request.anchor = MessageAnchor::newest();
    request.narrow = std::move(narrow);
    request.numBefore = 5;
    request.numAfter = 0;
    return await(getMessages.call(request));
  };
  // Drops what was recorded so far, so that the loops below judge only requests made from here on.
  server().clearRequests();
  EXPECT_FALSE(fetch(std::nullopt).messages.isEmpty());
  EXPECT_FALSE(fetch(QList<MessageNarrowEntity>{{NarrowOperator::channel, qint64(1)}}).messages.isEmpty());
  // The channel is named by its name here and by its id in the fetch above, so both kinds of
  // operand pass through the client's choice of word.
  EXPECT_FALSE(fetch(QList<MessageNarrowEntity>{{NarrowOperator::channel, QStringLiteral("general")},
                                                {NarrowOperator::topic, QStringLiteral("forms")}})
                   .messages.isEmpty());
  // The answers of this fetch and the next are not looked at. What counts is the narrow each one
  // sends, and that the server does not refuse it.
  fetch(QList<MessageNarrowEntity>{{NarrowOperator::dm, QList<qint64>{9}}});
  fetch(QList<MessageNarrowEntity>{{NarrowOperator::isFilter, QStringLiteral("dm")}});
  {
    // No anchor is set. Whichever form the level calls for, the caller must get the same single
    // message back.
    MessagesRequestEntity byIds;
    byIds.messageIds = QList<qint64>{message};
    const auto answer = await(getMessages.call(byIds));
    ASSERT_EQ(answer.messages.size(), 1);
    EXPECT_EQ(answer.messages[0].id, message);
  }
  {
    UpdateMessagesFlagsNarrowRequestEntity read;
    read.narrow = {{NarrowOperator::channel, qint64(1)}};
    await(UpdateMessagesFlagsNarrowUseCase(repository).call(read));
  }
  // Messages of both kinds go through; each request was taken (a refusal would have thrown).
  {
    SendMessageRequestEntity direct;
    direct.type = SendMessageType::direct;
    direct.to = {9};
    direct.content = QStringLiteral("to Desdemona");
    await(SendMessageUseCase(repository).call(direct));
    SendMessageRequestEntity channel;
    channel.type = SendMessageType::channel;
    channel.to = {1};
    channel.channelId = 1;
    channel.topicName = QStringLiteral("forms");
    channel.content = QStringLiteral("to general");
    await(SendMessageUseCase(repository).call(channel));
  }

  // The quotes belong to the searched text, so only a whole JSON word matches. Levels 170 and 236
  // give "stream", 497 gives "channel".
  const QString channelWord = level >= 250 ? "\"channel\"" : "\"stream\"";
  for (const auto& request : requestsTo("/api/v1/messages")) {
    const QJsonObject query = request["query"].toObject();
    const QString narrow = query["narrow"].toString();
    EXPECT_NE(narrow, "null") << request["path"].toString().toStdString();
    // Looks for the word of the other side: "stream" must not reach a server from 250 on, nor
    // "channel" one before it.
    EXPECT_FALSE(narrow.contains(level >= 250 ? "\"stream\"" : "\"channel\"")) << narrow.toStdString();
    // "dm" and "is:dm" came together; before them "pm-with" and "is:private".
    EXPECT_FALSE(narrow.contains(level >= 177 ? "pm-with" : "dm\"")) << narrow.toStdString();
    EXPECT_FALSE(narrow.contains(level >= 177 ? "\"private\"" : "\"dm\"")) << narrow.toStdString();
    // Servers before "message_ids" get each message by an "id" narrow.
    if (level < 300) {
      EXPECT_FALSE(query.contains("message_ids"));
    }
  }
  int channelNarrows = 0;
  for (const auto& request : requestsTo("/api/v1/messages")) {
    // The bool adds one for each request whose narrow holds the expected word.
    channelNarrows += request["query"].toObject()["narrow"].toString().contains(channelWord);
  }
  // Two fetches and the flags update above narrow by channel. Without this lower bound the
  // negative checks in the loop would also pass if no narrow had been sent.
  EXPECT_GE(channelNarrows, 3);
  QStringList sentTypes;
  for (const auto& request : requestsTo("/api/v1/messages")) {
    if (request["method"].toString() != "POST") continue;
    const QString body = request["body"].toString();
    // In a form-encoded body an ampersand inside a value is escaped, so splitting at it gives
    // whole fields.
    for (const QString& field : body.split('&')) {
      if (field.startsWith("type=")) sentTypes << field.mid(5);
    }
  }
  // The order is that of sending, direct message first. Level 236 lies between the two thresholds,
  // 174 and 248, and so expects the mixed pair "direct", "stream".
  EXPECT_EQ(sentTypes, (QStringList{level >= 174 ? "direct" : "private", level >= 248 ? "channel" : "stream"}));

  // A user's status is asked for only where the server has the request.
  UsersRemoteDataSourceImpl users(client);
  server().clearRequests();
  await(users.getUserStatus(UserStatusRequestDto{9}));
  // Below 262 the call must still finish without throwing, though it sends nothing.
  EXPECT_EQ(requestsTo("/api/v1/users/9/status").size(), level >= 262 ? 1 : 0);
  // The level was known: no request asked the server for it.
  EXPECT_TRUE(requestsTo("/api/v1/server_settings").isEmpty());
}

// Before any registration told the level (at start), a request whose form depends
// on it asks the server's settings first, once for all of them.
TEST_P(RequestFormsTest, ALevelNotYetKnownIsAskedForFirst) {
  const int level = GetParam();
  // Removes the level already held for this URL; otherwise neither call below would have a reason
  // to ask for it.
  ServerFeatureLevel::forget(server().baseUrl());
  UsersRemoteDataSourceImpl users(client);
  SendMessageUseCase send(repository);
  SendMessageRequestEntity direct;
  direct.type = SendMessageType::direct;
  direct.to = {9};
  direct.content = QStringLiteral("at start");
  // Both calls are started before either is awaited. A QCoro task runs at once up to its first
  // suspension, so the second call begins while the first is still waiting, and the two have to
  // share one settings request. Awaiting them in turn would test only that a level already fetched
  // is reused.
  auto status = users.getUserStatus(UserStatusRequestDto{9});
  auto sending = send.call(direct);
  await(std::move(status));
  await(std::move(sending));
  EXPECT_EQ(requestsTo("/api/v1/server_settings").size(), 1);
  // The answer to the settings request must also be stored for later calls, not just used by the
  // two that waited.
  EXPECT_EQ(ServerFeatureLevel::of(server().baseUrl()), level);
  EXPECT_EQ(requestsTo("/api/v1/users/9/status").size(), level >= 262 ? 1 : 0);
  QStringList sentTypes;
  for (const auto& request : requestsTo("/api/v1/messages")) {
    for (const QString& field : request["body"].toString().split('&')) {
      if (field.startsWith("type=")) sentTypes << field.mid(5);
    }
  }
  EXPECT_EQ(sentTypes, QStringList{level >= 174 ? "direct" : "private"});
}

// Each TEST_P above runs once per value. Test names end in the value's index: /0 is level 170, /1
// is 236 and /2 is 497.
INSTANTIATE_TEST_SUITE_P(Levels, RequestFormsTest, ::testing::Values(kOlder, kOld, kCurrent));

}  // namespace
