// The subscription, channel and topic use cases over the whole chain against the
// development server: the wire form of each request, the answer, the events the
// server sends, and refusals.

#include "core/network/http_client.h"
#include "data/channels/datasources/channels_remote_data_source_impl.h"
#include "data/channels/repositories_impl/channels_repository_impl.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/common/entities/server_exception_entity.h"

#include "support/await.h"
#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

using testing_support::await;
using testing_support::DemoUser;
using testing_support::DevServerTest;

namespace {

// A form body as the client sent it: "+" is never used for blanks.
QMap<QString, QString> formFields(const QString& body) {
  // The pairs are split before they are decoded, so an encoded "&" or "=" inside a value cannot
  // break it apart. The map sorts by key, which makes comparisons independent of the order in the
  // body; a repeated key keeps its last value, and a pair without "=" becomes both key and value.
  QMap<QString, QString> out;
  for (const QString& pair : body.split('&', Qt::SkipEmptyParts)) {
    const auto eq = pair.indexOf('=');
    out.insert(QUrl::fromPercentEncoding(pair.left(eq).toUtf8()), QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
  }
  return out;
}

// Builds the real chain of use case, repository, data source and HTTP client for one signed-in
// user. The tests call use cases, then look at the request the server logged and at the events
// waiting in a queue.
class ChannelsUseCasesTest : public DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    me = server().user();
    othello = server().user("othello@tavrel.test");
    // The authorization header belongs to "me", so every use case call is made as that user. The
    // other user takes part only through queues opened directly on the server.
    BaseOptions options;
    options.baseUrl = server().baseUrl() + "/api/v1";
    options.headers.set("Authorization", me.authorization());
    auto client = std::make_shared<HttpClient>(options);
    users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    channels = std::make_shared<ChannelsRepositoryImpl>(std::make_shared<ChannelsRemoteDataSourceImpl>(client));
  }

  // Gives the newest logged request, so it has to be read before the next use case call puts
  // another one on top.
  QJsonObject lastRequest() { return server().requests().last().toObject(); }

  // Queues are opened before the change under test, since the events are read back from that queue
  // afterwards. EXPECT is used because the ASSERT macros cannot stand in a function that returns a
  // value.
  QString openQueue(const DemoUser& user, const QJsonArray& types) {
    const QString id = server().openQueue(user, types);
    EXPECT_FALSE(id.isEmpty());
    return id;
  }

  QJsonArray events(const DemoUser& user, const QString& queueId) { return server().pendingEvents(user, queueId); }

  DemoUser me;
  DemoUser othello;
  std::shared_ptr<UsersRepository> users;
  std::shared_ptr<ChannelsRepository> channels;
};

TEST_F(ChannelsUseCasesTest, ListsAndMutesSubscriptions) {
  const QString queue = openQueue(me, {"subscription"});
  auto subscriptions = await(GetSubscribedChannelsUseCase(users).call());
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/me/subscriptions");
  // Query values travel as text, hence "false" in quotes and not a JSON boolean.
  EXPECT_EQ(lastRequest()["query"].toObject(), (QJsonObject{{"include_subscribers", "false"}}));
  QStringList names;
  for (const auto& s : subscriptions) names << s.name;
  EXPECT_EQ(names, (QStringList{"general", "engineering", "design", "random"}));
  EXPECT_EQ(subscriptions[1].streamId, 2);
  EXPECT_EQ(subscriptions[1].color, "#a6c7e5");
  EXPECT_EQ(subscriptions[1].description, "Builds, reviews and releases of the desktop client");
  // The request asked for no subscribers, and the field then stays unset, which is different from
  // an empty list.
  EXPECT_FALSE(subscriptions[1].subscribers);
  EXPECT_FALSE(subscriptions[1].isMuted);

  // The braces nest from the request to its list of updates to one update, here channel 2 with
  // muted set to true.
  const auto answer = await(UpdateSubscriptionSettingsUseCase(users).call({{{2, true}}}));
  EXPECT_EQ(answer.msg, "");
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/me/subscriptions/properties");
  EXPECT_EQ(formFields(lastRequest()["body"].toString()),
            (QMap<QString, QString>{{"subscription_data", R"([{"stream_id":2,"property":"is_muted","value":true}])"}}));
  // The list is read again because the answer to the change is checked only for its message.
  // Channel 2 at index 1 must now be muted and its neighbour at index 0 must not be.
  subscriptions = await(GetSubscribedChannelsUseCase(users).call());
  EXPECT_TRUE(subscriptions[1].isMuted);
  EXPECT_FALSE(subscriptions[0].isMuted);

  // One change yields two events, "in_home_view" first and "is_muted" second. ASSERT stops the
  // test on a wrong size, before the elements are read by index.
  const QJsonArray seen = events(me, queue);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[1].toObject()["op"].toString(), "update");
  EXPECT_EQ(seen[1].toObject()["stream_id"].toInteger(), 2);
  EXPECT_EQ(seen[1].toObject()["property"].toString(), "is_muted");
  EXPECT_EQ(seen[1].toObject()["value"].toBool(), true);
  EXPECT_EQ(seen[0].toObject()["property"].toString(), "in_home_view");

  // Channels the user is not subscribed to cannot be changed.
  EXPECT_THROW(await(UpdateSubscriptionSettingsUseCase(users).call({{{4, true}, {99, false}}})), HttpException);
}

TEST_F(ChannelsUseCasesTest, AddsUsersToAChannelByName) {
  const QString queue = openQueue(othello, {"subscription"});
  await(AddSubscribersToChannelUseCase(users).call({"design", {10, 12}}));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/me/subscriptions");
  // The channel is named by its name and the users by their ids. Both fields are JSON texts inside
  // a form body, so they are encoded twice: once as JSON and once as form values.
  EXPECT_EQ(formFields(lastRequest()["body"].toString()),
            (QMap<QString, QString>{{"subscriptions", R"([{"name":"design"}])"}, {"principals", "[10,12]"}}));

  const auto members = await(GetChannelMembersUseCase(users).call({3}));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/streams/3/members");
  // The comparison depends on order: the two new ids, 10 and 12, must follow the four earlier
  // members.
  EXPECT_EQ(members.subscribers, (QList<qint64>{8, 9, 11, 13, 10, 12}));

  const QJsonArray seen = events(othello, queue);
  // Adding two users reaches this queue as a single event.
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0]["op"].toString(), "add");
  EXPECT_EQ(seen[0]["subscriptions"][0]["name"].toString(), "design");

  // This refusal arrives as a ServerExceptionEntity with the server's message and code, whereas a
  // refused channel read further down arrives as the client's own HttpException. Callers have to
  // catch the type that belongs to the use case.
  try {
    await(AddSubscribersToChannelUseCase(users).call({"design", {999}}));
    ADD_FAILURE() << "no error";
  } catch (const ServerExceptionEntity& e) {
    EXPECT_EQ(e.msg, "No such user");
    EXPECT_EQ(e.code, QString("BAD_REQUEST"));
  }
}

TEST_F(ChannelsUseCasesTest, ReadsAChannelAndItsTopics) {
  const auto channel = await(GetChannelByIdUseCase(users).call({2}));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/streams/2");
  EXPECT_EQ(channel.stream.streamId, 2);
  EXPECT_EQ(channel.stream.name, "engineering");
  EXPECT_EQ(channel.stream.subscriberCount, 5);

  const auto topics = await(GetTopicsUseCase(users).call(2));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/users/me/2/topics");
  QStringList names;
  for (const auto& topic : topics) {
    names << topic.topicName;
    // The topics answer is read without any policy, so each topic starts with none.
    EXPECT_EQ(topic.visibilityPolicy, TopicVisibilityPolicy::none);
    EXPECT_GT(topic.maxId, 0);
  }
  EXPECT_EQ(names, (QStringList{"release 0.2", "code review: event queue", "build times"}));

  try {
    await(GetChannelByIdUseCase(users).call({99}));
    ADD_FAILURE() << "no error";
  } catch (const HttpException& e) {
    // An unknown channel id is answered with status 400, not 404.
    EXPECT_EQ(e.statusCode(), 400);
  }
}

TEST_F(ChannelsUseCasesTest, CreatesAChannelWithItsDescriptionAndChoices) {
  // Both event types share one queue, so their order relative to each other can be checked.
  const QString queue = openQueue(othello, {"stream", "subscription"});
  const auto created = await(CreateChannelUseCase(channels).call({"ops", QString("On call"), {8, 10}, true, true}));
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/channels/create");
  // Booleans and the id list are sent as JSON texts, while name and description go as plain text
  // without quotation marks.
  EXPECT_EQ(formFields(lastRequest()["body"].toString()),
            (QMap<QString, QString>{{"announce", "true"},
                                    {"description", "On call"},
                                    {"invite_only", "true"},
                                    {"name", "ops"},
                                    {"subscribers", "[8,10]"}}));
  // The server picks the id, so the steps below use created.id and no fixed number.
  EXPECT_GT(created.id, 4);

  const auto channel = await(GetChannelByIdUseCase(users).call({created.id}));
  EXPECT_EQ(channel.stream.name, "ops");
  // Subscribers 8 and 10 were named in the request, which gives a count of 2.
  EXPECT_EQ(channel.stream.subscriberCount, 2);

  const QJsonArray seen = events(othello, queue);
  // The channel must be announced before the subscription to it, so that a client handling events
  // in order already knows the channel when it is added.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0]["type"].toString(), "stream");
  EXPECT_EQ(seen[0]["op"].toString(), "create");
  EXPECT_EQ(seen[0]["streams"][0]["stream_id"].toInteger(), created.id);
  EXPECT_EQ(seen[1]["type"].toString(), "subscription");
  EXPECT_EQ(seen[1]["op"].toString(), "add");

  try {
    // "OPS" differs from the existing "ops" only in case and is still refused, so channel names
    // are compared without regard to case. The message repeats the spelling of the request.
    await(CreateChannelUseCase(channels).call({"OPS", std::nullopt, {8}, false, false}));
    ADD_FAILURE() << "no error";
  } catch (const ServerExceptionEntity& e) {
    EXPECT_EQ(e.code, QString("CHANNEL_ALREADY_EXISTS"));
    EXPECT_EQ(e.msg, "Channel 'OPS' already exists");
  }
}

TEST_F(ChannelsUseCasesTest, SetsATopicPolicyInTheQuery) {
  const QString queue = openQueue(me, {"user_topic"});
  await(UpdateTopicMutingUseCase(channels).call({2, "build times", TopicVisibilityPolicy::muted}));
  EXPECT_EQ(lastRequest()["method"].toString(), "POST");
  EXPECT_EQ(lastRequest()["path"].toString(), "/api/v1/user_topics");
  // All parameters go into the query and the POST body stays empty. The policy is written as its
  // number, so muted becomes "1".
  EXPECT_EQ(lastRequest()["query"].toObject(),
            (QJsonObject{{"stream_id", "2"}, {"topic", "build times"}, {"visibility_policy", "1"}}));
  EXPECT_EQ(lastRequest()["body"].toString(), "");
  // A second change of the same topic adds a second event and does not replace the first: the
  // queue holds policy 1, then policy 2.
  await(UpdateTopicMutingUseCase(channels).call({2, "build times", TopicVisibilityPolicy::unmuted}));

  const QJsonArray seen = events(me, queue);
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0]["topic_name"].toString(), "build times");
  EXPECT_EQ(seen[0]["visibility_policy"].toInt(), 1);
  EXPECT_EQ(seen[1]["visibility_policy"].toInt(), 2);

  EXPECT_THROW(await(UpdateTopicMutingUseCase(channels).call({99, "x", TopicVisibilityPolicy::muted})), HttpException);
}

}  // namespace
