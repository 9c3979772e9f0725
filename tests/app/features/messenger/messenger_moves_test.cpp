// The chat list follows messages moved to another topic or channel: the old
// chat and topic lose them, the new ones gain them, unread marks included,
// with the moves made through the development server and with the event shape
// the chat server publishes.

#include "chat_list_fixture.h"

#include "support/shared_corpus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using testing_support::await;

constexpr qint64 kGeneral = 1;
constexpr qint64 kEngineering = 2;

class MessengerMovesTest : public chat_list_testing::ChatListDevServerTest {
 protected:
  // Unread messages of another user in a topic of "general"; stored before the list loads.
  QList<qint64> injectUnread(const QString& topic, int count) {
    return injectMessages({{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", kGeneral}, {"topic", topic}},
                          count);
  }

  const ChatEntity* channelChat(qint64 channelId) const {
    for (const auto& chat : messenger->state().chats) {
      if (chat.channelId == channelId) return &chat;
    }
    return nullptr;
  }

  const TopicEntity* topicOf(qint64 channelId, const QString& name) const {
    const ChatEntity* chat = channelChat(channelId);
    if (!chat || !chat->topics) return nullptr;
    for (const auto& topic : *chat->topics) {
      if (topic.topicName == name) return &topic;
    }
    return nullptr;
  }

  // The ids of `ids` that the channel's chat counts as unread.
  QList<qint64> unreadOf(qint64 channelId, const QList<qint64>& ids) const {
    QList<qint64> out;
    const ChatEntity* chat = channelChat(channelId);
    for (qint64 id : ids) {
      if (chat && chat->unreadMessages.contains(id)) out.append(id);
    }
    return out;
  }

  // In id order: a fetch of the topics gathers them in another order.
  QList<qint64> topicUnread(qint64 channelId, const QString& name) const {
    const TopicEntity* topic = topicOf(channelId, name);
    QList<qint64> ids = topic ? topic->unreadMessages.toList() : QList<qint64>{};
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  void move(qint64 id, const QJsonObject& body) {
    const auto answer = server().call("PATCH", QStringLiteral("/api/v1/messages/%1").arg(id), body, me.authorization());
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }

  // Every unread id the home knows, each once.
  QList<qint64> knownUnread() const {
    QList<qint64> ids;
    for (const auto& message : messenger->state().unreadMessages) ids.append(message.id);
    return ids;
  }
};

TEST_F(MessengerMovesTest, MovedMessagesLeaveTheirChatAndTopicAndJoinTheNewOnesWithTheirUnreadMarks) {
  const QList<qint64> ids = injectUnread("moving", 4);
  load();
  await(controller->getChannelTopics(kGeneral));
  await(controller->getChannelTopics(kEngineering));
  ASSERT_EQ(topicUnread(kGeneral, "moving"), ids);
  ASSERT_EQ(unreadOf(kGeneral, ids), ids);
  // A channel made after the list loaded: the list has no chat of it.
  const auto created = server().call("POST", QStringLiteral("/api/v1/channels/create"),
                                     {{"name", "archive"}, {"subscribers", QStringLiteral("[%1]").arg(me.userId)}},
                                     me.authorization());
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  const qint64 archive = created.json().value("id").toInteger();
  startEvents();
  messenger->selectChat(*channelChat(kGeneral), QStringLiteral("moving"));
  const auto selected = [&](qint64 channelId, const QString& topic) {
    const MessengerState& s = messenger->state();
    return s.selectedChat && s.selectedChat->channelId == channelId && s.selectedTopic == topic;
  };

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
  };
  const QList<Step> steps{
      {"the whole topic renamed: the chat keeps its unread count, the new topic takes the marks and the selection",
       [&] { move(ids[0], {{"topic", "moved"}, {"propagate_mode", "change_all"}}); },
       [&] {
         return topicUnread(kGeneral, "moved") == ids && topicOf(kGeneral, "moving") == nullptr &&
                unreadOf(kGeneral, ids) == ids && selected(kGeneral, "moved");
       }},
      {"the later two to another channel: general loses them, engineering and its topic gain them",
       [&] { move(ids[2], {{"stream_id", kEngineering}, {"propagate_mode", "change_later"}}); },
       [&] {
         return unreadOf(kGeneral, ids) == ids.mid(0, 2) && unreadOf(kEngineering, ids) == ids.mid(2) &&
                topicUnread(kGeneral, "moved") == ids.mid(0, 2) && topicUnread(kEngineering, "moved") == ids.mid(2) &&
                channelChat(kEngineering)->lastMessageId == ids[3] && selected(kGeneral, "moved");
       }},
      {"one to a channel the list had no chat of: the chat comes with its unread mark",
       [&] { move(ids[1], {{"stream_id", archive}, {"topic", "kept"}, {"propagate_mode", "change_one"}}); },
       [&] {
         return channelChat(archive) != nullptr && unreadOf(archive, ids) == ids.mid(1, 1) &&
                unreadOf(kGeneral, ids) == ids.mid(0, 1) && topicUnread(kGeneral, "moved") == ids.mid(0, 1) &&
                selected(kGeneral, "moved");
       }},
      {"the rest of the selected topic to another channel: the selection goes with it",
       [&] { move(ids[0], {{"stream_id", kEngineering}, {"propagate_mode", "change_all"}}); },
       [&] {
         return unreadOf(kGeneral, ids).isEmpty() && topicUnread(kEngineering, "moved") == QList<qint64>{ids[0], ids[2], ids[3]} &&
                selected(kEngineering, "moved");
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ASSERT_TRUE(QTest::qWaitFor(step.done, 10000));
  }
  // The server files the moved messages under their new channel: a fresh load finds them there.
  for (const qint64 channel : {kEngineering, archive}) {
    const auto page = server().call(
        "GET", QStringLiteral("/api/v1/messages?anchor=newest&num_before=100&num_after=0&narrow=%1")
                   .arg(QString::fromUtf8(QUrl::toPercentEncoding(
                       QStringLiteral(R"([{"operator":"channel","operand":%1}])").arg(channel)))),
        {}, me.authorization());
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    const QJsonArray messages = page.json().value("messages").toArray();
    ASSERT_FALSE(messages.isEmpty());
    QSet<qint64> recipients;
    for (const auto& message : messages) recipients.insert(message.toObject().value("recipient_id").toInteger());
    EXPECT_EQ(recipients.size(), 1) << channel;
  }
  // Each message is still known once as unread, and the rows show the counts.
  QList<qint64> unread = knownUnread();
  for (qint64 id : ids) EXPECT_EQ(unread.count(id), 1) << id;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& rows = controller->chatListModel()->rows();
        return std::any_of(rows.cbegin(), rows.cend(), [&](const ChatEntity& row) {
          return row.channelId == archive && row.unreadMessages.contains(ids[1]);
        });
      },
      2000));
}

TEST_F(MessengerMovesTest, ThePublishedEventOfAnEditThatMovesATopicIsFollowed) {
  const QString path = testing_support::sharedCorpusFile("server-api/event_examples.json");
  if (path.isEmpty()) GTEST_SKIP() << "The server's API examples are not beside the source tree";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonObject example;
  for (const QJsonValue& item : QJsonDocument::fromJson(file.readAll()).array()) {
    const QJsonObject candidate = item["example"].toObject();
    if (item["type"].toString() == "update_message" && candidate.contains("orig_subject")) example = candidate;
  }
  ASSERT_FALSE(example.isEmpty());

  const QList<qint64> ids = injectUnread("moving", 2);
  load();
  startEvents();
  // The published shape, about messages of this server.
  QJsonObject event = example;
  event["message_id"] = ids.last();
  event["message_ids"] = QJsonArray{ids.first(), ids.last()};
  event["stream_id"] = kGeneral;
  event["orig_subject"] = "moving";
  event.remove("id");
  const QString topic = example["subject"].toString();
  const auto answer = server().call("POST", QStringLiteral("/devserver/events"), {{"event", event}, {"email", me.email}});
  ASSERT_EQ(answer.status, 200) << answer.body.toStdString();

  // Only the event moved them: the server's topic list would not know the new topic.
  const auto movedAll = [&] {
    int found = 0;
    for (const auto& message : messenger->state().messages) found += ids.contains(message.id) && message.subject == topic;
    for (const auto& message : messenger->state().unreadMessages) found += ids.contains(message.id) && message.subject == topic;
    return found == 2 * ids.size();
  };
  ASSERT_TRUE(QTest::qWaitFor(movedAll, 10000));
  EXPECT_EQ(unreadOf(kGeneral, ids), ids);
  // The edit's new text is the chat's preview.
  EXPECT_EQ(channelChat(kGeneral)->lastMessagePreview, example["rendered_content"].toString());
}

}  // namespace
