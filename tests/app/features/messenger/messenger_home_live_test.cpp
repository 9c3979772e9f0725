// The home's chat list stays true while a search is set, and topic mute marks
// survive a fetch of the topics, against the development server and its events.

#include "chat_list_fixture.h"

#include "features/messenger/topic_list_model.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::await;

// These tests change chats and topics through the app's own calls and through the server, then
// wait until the change shows both in the messenger's state and in the list models fed from it.
// The fixture adds one lookup for each layer: a chat's row in the list model and a topic in the
// state. Each test loads first and then starts the event stream, so that later server changes
// arrive as events. Both lookups return pointers into live data, so they are repeated inside each
// wait and not kept.
class MessengerHomeLiveTest : public chat_list_testing::ChatListDevServerTest {
 protected:
  qint64 injectChannelMessage(const QString& channel, const QString& topic) {
    return server().injectMessage({{"sender", "othello@tavrel.test"},
                                   {"type", "stream"},
                                   {"to", channel},
                                   {"topic", topic},
                                   {"content", "<p>news</p>"}});
  }
  // The row the list shows for the chat; null when it shows none.
  const ChatEntity* shownRow(qint64 chatId) {
    for (const auto& row : controller->chatListModel()->rows()) {
      if (row.chatId == chatId) return &row;
    }
    return nullptr;
  }
  const TopicEntity* topicOf(qint64 chatId, const QString& name) {
    for (const auto& chat : messenger->state().chats) {
      // A chat whose topics have not been fetched has no list at all and is skipped. Null can
      // therefore mean an unknown chat, topics not fetched yet or a name that is not among them.
      if (chat.chatId != chatId || !chat.topics) continue;
      for (const auto& topic : *chat.topics) {
        if (topic.topicName == name) return &topic;
      }
    }
    return nullptr;
  }
};

TEST_F(MessengerHomeLiveTest, ASearchShowsEveryChangeOfItsChatsAtOnce) {
  load();
  startEvents();
  // Two messages, so that marking one as read still leaves an unread for the read-all step to
  // clear.
  const qint64 first = injectChannelMessage("design", "icon set");
  const qint64 second = injectChannelMessage("design", "icon set");
  const ChatEntity* design = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The chat is looked up again on every poll, because an arriving event can replace the
        // data the pointer refers to.
        return (design = chatTitled("design")) && design->unreadMessages.contains(first) &&
               design->unreadMessages.contains(second);
      },
      5000));
  // The ids and the unread count are copied before the steps start changing the chat. The count
  // may include unreads from before the two messages.
  const qint64 chatId = design->chatId;
  const qint64 channelId = *design->channelId;
  const qsizetype unread = design->unreadMessages.size();

  ChatListModel* model = controller->chatListModel();
  // Watches from before the first search, so a reset caused by setting, changing or clearing the
  // search is counted.
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  // The spaces and capitals are deliberate: the search has to trim its text and ignore case to
  // find "design".
  messenger->searchChats(QStringLiteral("  DESIGN "));
  const auto onlyMatches = [&] {
    for (const auto& row : model->rows()) {
      if (!row.displayTitle.contains(QStringLiteral("design"), Qt::CaseInsensitive)) return false;
    }
    // The design row has to be there as well, since an empty list would pass the loop above.
    return shownRow(chatId) != nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor(onlyMatches, 10000));

  // `act` makes one change and `shown` tells from the listed row whether it has arrived.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool(const ChatEntity&)> shown;
  };
  // The steps build on each other, so their order matters: the first takes the unread count down
  // by one, and read-all then takes it to zero.
  const QList<Step> steps{
      {"a read flag from elsewhere",
       [&] {
         // The message ids go as the text of a JSON array, so an id of 42 is sent as "[42]".
         const auto answer = server().call(
             "POST", "/devserver/flags",
             {{"user", me.email}, {"op", "add"}, {"flag", "read"}, {"messages", QStringLiteral("[%1]").arg(first)}});
         EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
       },
       [&](const ChatEntity& row) { return row.unreadMessages.size() == unread - 1; }},
      {"the channel's topics",
       [&] { await(controller->getChannelTopics(channelId)); },
       [&](const ChatEntity& row) { return row.topics.has_value() && !row.topics->isEmpty(); }},
      {"a mute", [&] { await(mute->muteChannel(*chatTitled("design"))); },
       [&](const ChatEntity& row) { return row.isMuted; }},
      {"read-all", [&] { controller->readAll(double(chatId)); },
       [&](const ChatEntity& row) { return row.unreadMessages.isEmpty(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // The row is fetched afresh on each poll and checked for null, because a change could briefly
    // take the chat out of the result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRow(chatId) && step.shown(*shownRow(chatId)); }, 10000));
  }
  // The rows were changed, never reset.
  EXPECT_EQ(resets.count(), 0);

  // A chat whose title stops matching leaves the result; clearing the search shows all again.
  messenger->searchChats(QStringLiteral("no such chat"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 0; }, 10000));
  messenger->searchChats(QString());
  // Every chat has to come back, compared with the messenger's current count and not a number
  // noted earlier, as chats may have been added since.
  EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == messenger->state().chats.size(); }, 10000));
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(MessengerHomeLiveTest, ATopicMutedByAnEventStaysMutedWhenTheTopicsAreFetchedAgain) {
  load();
  startEvents();
  const ChatEntity* design = chatTitled("design");
  ASSERT_NE(design, nullptr);
  const qint64 chatId = design->chatId;
  const qint64 channelId = *design->channelId;
  const QString topic = QStringLiteral("icon set");
  // The state holds no topics for the channel until they are fetched, so this has to come before
  // the first topicOf().
  await(controller->getChannelTopics(channelId));
  ASSERT_NE(topicOf(chatId, topic), nullptr);
  ASSERT_EQ(topicOf(chatId, topic)->visibilityPolicy, TopicVisibilityPolicy::none);
  // The channel row's topics, as the list shows them under the row.
  TopicListModel shown;
  shown.setController(controller.get());
  shown.setChatId(double(chatId));
  shown.setActive(true);
  // An empty result means the topic is not listed, which is different from listed and not muted.
  // Comparing it with false gives false, so the wait below also waits for the row to appear.
  const auto shownMuted = [&]() -> std::optional<bool> {
    for (int i = 0; i < shown.rowCount(); ++i) {
      const QModelIndex at = shown.index(i);
      if (at.data(TopicListModel::TopicNameRole).toString() == topic) return at.data(TopicListModel::IsMutedRole).toBool();
    }
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownMuted() == false; }, 10000));

  struct Case {
    const char* what;
    std::function<void()> act;
    TopicVisibilityPolicy expected;
  };
  // The middle case goes through the server alone, so the cubit learns of it from an event. Its
  // policy 0 is the `none` expected there.
  const QList<Case> cases{
      {"muted here", [&] { await(mute->muteTopic(channelId, topic)); }, TopicVisibilityPolicy::muted},
      {"unmuted on another device",
       [&] {
         server().call("POST", "/devserver/user_topics",
                       {{"user", me.email}, {"stream", channelId}, {"topic", topic}, {"visibility_policy", 0}});
       },
       TopicVisibilityPolicy::none},
      {"muted again here", [&] { await(mute->muteTopic(channelId, topic)); }, TopicVisibilityPolicy::muted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    // The state is waited for first and the visible row after it, so a failure tells which of the
    // two layers did not follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topicOf(chatId, topic)->visibilityPolicy == c.expected; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownMuted() == (c.expected == TopicVisibilityPolicy::muted); }, 10000));
    // The registration's snapshot does not know the change; the fetch keeps it.
    await(controller->getChannelTopics(channelId));
    ASSERT_NE(topicOf(chatId, topic), nullptr);
    EXPECT_EQ(topicOf(chatId, topic)->visibilityPolicy, c.expected);
    // Checked without waiting: once the fetch has ended, the row must already carry the right
    // mark.
    EXPECT_EQ(shownMuted(), c.expected == TopicVisibilityPolicy::muted);
  }
}

// The topic row names the sender of its newest message, the user's own included.
TEST_F(MessengerHomeLiveTest, ATopicRowShowsTheSenderOfItsNewestMessage) {
  load();
  startEvents();
  const ChatEntity* design = chatTitled("design");
  ASSERT_NE(design, nullptr);
  const qint64 chatId = design->chatId;
  const QString topic = QStringLiteral("icon set");
  await(controller->getChannelTopics(*design->channelId));
  // Another user's message comes first, so the name has to change when the user's own message
  // follows. A row that ignored own messages would keep the old name.
  injectChannelMessage("design", topic);
  ASSERT_TRUE(QTest::qWaitFor([&] { return topicOf(chatId, topic)->lastMessageSenderName == "Othello Moreau"; }, 10000));
  // Sent straight to the server as the user, so the app sees it only as an event, like a message
  // written on another device.
  const auto sent = server().call("POST", "/api/v1/messages",
                                  {{"type", "stream"}, {"to", "design"}, {"topic", topic}, {"content", "mine"}},
                                  me.authorization());
  ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return topicOf(chatId, topic)->lastMessageSenderName == me.fullName; }, 10000));
}

}  // namespace
