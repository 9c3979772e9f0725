// Muting channels and topics against the development server.

#include "../messenger/chat_list_fixture.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

using testing_support::await;

// Calls the fixture's mute object and checks two separate effects: the requests that the
// development server recorded, and the isMuted mark on the chat rows. The request tests build
// chats by hand and read the recorded bodies and queries back. The last test loads the real chat
// list, because a successful request alone must not change a row; the mark follows the server's
// event.
class MuteCubitTest : public chat_list_testing::ChatListDevServerTest {};

TEST_F(MuteCubitTest, SendsTheChannelAndTopicRequests) {
  ChatEntity channel;
  channel.type = ChatType::channel;
  channel.chatId = 4;
  channel.channelId = 4;

  // Drops what was recorded earlier, so the exact counts below cover just these three calls.
  server().clearRequests();
  await(mute->muteChannel(channel));
  await(mute->unmuteTopic(3, QStringLiteral("colour & type")));
  await(mute->muteTopic(3, QStringLiteral("icons")));

  const auto channelCalls = requestsTo("/api/v1/users/me/subscriptions/properties");
  ASSERT_EQ(channelCalls.size(), 1);
  const QString body = channelCalls[0]["body"].toString();
  // The body is form-encoded, so it is parsed like a query string and fully decoded to get the
  // JSON text back. Comparing parsed arrays keeps key order and spacing from mattering.
  const QString data = QUrlQuery(body).queryItemValue(QStringLiteral("subscription_data"), QUrl::FullyDecoded);
  EXPECT_EQ(QJsonDocument::fromJson(data.toUtf8()).array(),
            QJsonDocument::fromJson(R"([{"stream_id":4,"property":"is_muted","value":true}])").array())
      << body.toStdString();

  const auto topicCalls = requestsTo("/api/v1/user_topics");
  ASSERT_EQ(topicCalls.size(), 2);
  const QJsonObject unmute = topicCalls[0]["query"].toObject();
  EXPECT_EQ(unmute["stream_id"].toString(), "3");
  // An unescaped ampersand would end the value early, leaving "colour " as the topic.
  EXPECT_EQ(unmute["topic"].toString(), "colour & type");
  EXPECT_EQ(unmute["visibility_policy"].toString(), "2");
  EXPECT_EQ(topicCalls[1]["query"].toObject()["visibility_policy"].toString(), "1");
}

TEST_F(MuteCubitTest, SendsNothingForDirectChatsOrChannelsWithoutAnId) {
  ChatEntity direct;
  direct.type = ChatType::direct;
  direct.chatId = 9;
  // With a channel id present, the chat's type alone has to stop the request.
  direct.channelId = 9;
  ChatEntity noId;
  noId.type = ChatType::channel;
  noId.chatId = 10;
  server().clearRequests();
  await(mute->muteChannel(direct));
  await(mute->unmuteChannel(noId));
  EXPECT_TRUE(requestsTo("/api/v1/users/me/subscriptions").isEmpty());
}

TEST_F(MuteCubitTest, AFailureGoesToTheCaller) {
  ChatEntity channel;
  channel.type = ChatType::channel;
  channel.chatId = 999;
  channel.channelId = 999;
  EXPECT_ANY_THROW(await(mute->muteChannel(channel)));
}

TEST_F(MuteCubitTest, TheRowsMarkChangesOnlyWithTheServersEvent) {
  load();
  const qint64 design = chatTitled(QStringLiteral("design"))->chatId;
  const qint64 engineering = chatTitled(QStringLiteral("engineering"))->chatId;
  ASSERT_FALSE(controller->chat(design)->isMuted);

  // No event queue: the request succeeds and the mark stays as it was.
  await(mute->muteChannel(*controller->chat(design)));
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_FALSE(controller->chat(design)->isMuted);

  // With the queue the server's event sets it.
  startEvents();
  controller->toggleChannelMute(nullptr, double(engineering));
  // The toggle is not awaited and the mark arrives with a later event, hence the polling for up to
  // ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->chat(engineering)->isMuted; }, 10000));
  EXPECT_FALSE(controller->chat(design)->isMuted);
}

}  // namespace
