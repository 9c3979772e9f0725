// The chat list follows the event queue through its losses: every message sent
// while the client had no queue, or while its polls failed, is listed once.

#include "chat_list_fixture.h"

#include "domain/users/usecases/users_use_cases.h"
#include "features/chat/chat_cubit.h"
#include "features/direct_messages/direct_messages_cubit.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using testing_support::await;
using testing_support::waitUntil;

class ChatListGapTest : public chat_list_testing::ChatListDevServerTest {
 protected:
  testing_support::DevServer::Options serverOptions() const override { return {{}, 0.3, {}}; }

  // Someone else is the sender, so these messages are unread for the signed-in user, which the end
  // of the test relies on.
  qint64 inject(const QString& content) {
    return server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                              {"to", "general"}, {"topic", "gap"}, {"content", content}});
  }

  // As the signed-in user (an administrator).
  void api(const QByteArray& method, const QString& path, const QJsonObject& body) {
    // Uses the API paths with the user's own authorization, where control() posts without any.
    const auto answer = server().call(method, path, body, me.authorization());
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }

  // Counts the requests since the last clearRequests(), so a test clears first and then waits for
  // exactly 1.
  int registrations() { return int(requestsTo("/api/v1/register").size()); }

  // The colour of the user's subscription to the channel, as the server lists it.
  QString subscriptionColor(qint64 streamId) {
    // Asks the server and not the client's state. An empty result means that the user has no
    // subscription to the channel.
    const auto answer = server().call("GET", "/api/v1/users/me/subscriptions", {}, me.authorization());
    for (const QJsonValue& subscription : answer.json()["subscriptions"].toArray()) {
      if (subscription["stream_id"].toInteger() == streamId) return subscription["color"].toString();
    }
    return {};
  }

  // How often each id is held in the list's messages.
  int held(qint64 id) const {
    int count = 0;
    // The comparison adds 0 or 1, so a message that was both reloaded and delivered as an event
    // would give 2.
    for (const auto& message : messenger->state().messages) count += message.id == id;
    return count;
  }

  bool listed(const QList<qint64>& ids) const {
    const ChatEntity* chat = chatTitled(QStringLiteral("general"));
    // `ids` must not be empty and must be in sending order, because its last entry is taken as the
    // chat's newest message. A duplicate still passes here; the end of the test checks the exact
    // count.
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
  // Grows through the three losses, so each wait checks the messages of the earlier stages again
  // as well.
  QList<qint64> sent;
  const auto registerAfterDelay = [&](int ms) {
    // Holding back the answer to a registration opens a window in which the client has no queue; 0
    // ms ends the delay for later registrations.
    control("/devserver/delay_path", {{"path", "/api/v1/register"}, {"ms", ms}});
  };

  // The server restarts (first: its messages start again from the fixture), a message comes
  // before the client is back.
  harness.clock->wait = std::chrono::milliseconds(300);
  server().restart();
  // Set after the restart, so that it is the restarted server that holds the answer back while the
  // next message is injected.
  registerAfterDelay(800);
  sent << inject("<p>after restart</p>");
  // Fifteen seconds, because the restart, the client's pause before trying again and the 800 ms
  // delay add up in this one wait.
  ASSERT_TRUE(waitUntil([&] { return listed(sent); }, std::chrono::seconds(15)));
  registerAfterDelay(0);
  // Sent with no delay left: it shows that the new queue delivers, and not just that the list was
  // loaded again.
  sent << inject("<p>live again</p>");
  ASSERT_TRUE(waitUntil([&] { return listed(sent); }));

  // The queue is lost; two messages come before the new registration is answered.
  server().clearRequests();
  // The delay has to be in place before the queues expire, or the new registration could be
  // answered before the messages are sent.
  registerAfterDelay(800);
  server().expireAllQueues();
  // The request is counted while its answer is still held back, so from here the client has asked
  // for a queue but has none yet.
  ASSERT_TRUE(waitUntil([&] { return registrations() == 1; }));
  // C++17 evaluates the left side of << first, so the ids are appended in sending order, as
  // listed() needs.
  sent << inject("<p>gap one</p>") << inject("<p>gap two</p>");
  ASSERT_TRUE(waitUntil([&] { return listed(sent); })) << messenger->state().messages.size();
  registerAfterDelay(0);

  // Two failed polls with a message waiting on the queue.
  const qsizetype waits = harness.clock->waits.size();
  server().failPolls(2);
  // The clock keeps a record of the waits. One more than before means that the client is pausing
  // after the first failed poll, with the second failure still ahead.
  ASSERT_TRUE(waitUntil([&] { return harness.clock->waits.size() == waits + 1; }));
  sent << inject("<p>while failing</p>");
  ASSERT_TRUE(waitUntil([&] { return listed(sent); }));

  // The client's queue polled again with every event taken: nothing more can come.
  ASSERT_TRUE(waitUntil([&] {
    // A queue without an active poll is skipped, as the client is not waiting on it. One that is
    // polled must have nothing pending, and at least one must be polled: a moment between two
    // polls does not count as finished.
    bool polled = false;
    for (const QJsonValue& queue : server().queues()) {
      if (queue["active_polls"].toInteger() == 0) continue;
      if (queue["pending"].toInteger() > 0) return false;
      polled = true;
    }
    return polled;
  }));
  // An exact count means something only now that the queue is drained; earlier, a duplicate could
  // still have been on its way.
  for (const qint64 id : sent) EXPECT_EQ(held(id), 1) << id;
  const ChatEntity* chat = chatTitled(QStringLiteral("general"));
  ASSERT_TRUE(chat);
  // The loads after a gap must bring the messages back as unread, not merely list them.
  for (const qint64 id : sent) EXPECT_TRUE(chat->unreadMessages.contains(id)) << id;
}

// What others and the user's other devices change while the client has no
// queue reaches no queue: after the new registration, the chat list and the
// open conversation load it again.
TEST_F(ChatListGapTest, ChangesMadeWhileTheQueueWasLostAreShown) {
  const auto direct = [&](const QString& content) {
    return server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "private"},
                                              {"to", QJsonArray{me.email}}, {"content", content}});
  };
  // The rows below share these out: ids[0] is read, ids[1] deleted, ids[2] edited, ids[3] gets a
  // reaction, and ids[4] is changed by nobody, so it must stay unread and shows the sender's new
  // name.
  QList<qint64> ids;
  for (int i = 0; i < 5; ++i) ids << direct(QString("<p>before %1</p>").arg(i));
  // A second open conversation whose newest message goes during the gap.
  QList<qint64> fromOthello;
  // Two messages, so that when the second is deleted the first is left to become the
  // conversation's newest.
  for (int i = 0; i < 2; ++i) {
    fromOthello << server().injectMessage(QJsonObject{{"sender", "othello@tavrel.test"}, {"type", "private"},
                                                      {"to", QJsonArray{me.email}}, {"content", "<p>othello</p>"}});
  }
  const auto channelMessage = [&](const QString& channel, const QString& topic) {
    return server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", channel},
                                              {"topic", topic}, {"content", "<p>" + topic + "</p>"}});
  };
  // These channels get a message so that they have a chat to lose, rename or move a topic into:
  // design is left, engineering renamed, and random receives the topic from general.
  channelMessage("design", "icons");
  channelMessage("engineering", "plans");
  channelMessage("random", "chatter");
  const qint64 moving = channelMessage("general", "moving");
  // A channel archived while the program runs and unarchived during the gap.
  const auto created = server().call(
      "POST", QString("/api/v1/channels/create?name=lighthouse&subscribers=%1")
                  .arg(QString(QUrl::toPercentEncoding(QString("[%1,9]").arg(me.userId)))),
      {}, me.authorization());
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  const qint64 lighthouse = created.json().value("id").toInteger();
  channelMessage("lighthouse", "beams");
  // Built before startEvents(), so the tiles are already there when the first registration reports
  // its unread messages.
  chat_list_testing::OrganizationTiles tiles(harness, service, profile);
  load();
  startEvents();
  // The client drops the channel while the server still lists it; the row "channel unarchived"
  // waits for the new registration to settle that difference.
  pushChannelDeleted(lighthouse);
  ASSERT_TRUE(waitUntil([&] { return chatTitled("lighthouse") == nullptr; }));
  const auto chatPointer = directChat({me.userId, 9});
  ChatCubit& chat = *chatPointer;
  // User 9 above is Desdemona and user 10 is Othello, as the rows that rename the one and
  // deactivate the other show.
  const auto other = directChat({me.userId, 10});
  const auto shownToOthello = [&](qint64 id) {
    return std::any_of(other->state().messages.cbegin(), other->state().messages.cend(),
                       [&](const MessageEntity& m) { return m.id == id; });
  };
  ASSERT_TRUE(shownToOthello(fromOthello[0]) && shownToOthello(fromOthello[1]));
  const auto people = peopleList(true);
  const auto person = [&](qint64 userId) { return personIn(*people, userId); };
  // Looks in the open conversation with Desdemona, while `listed` below looks in the chat list's
  // own messages; a change has to arrive in both places.
  const auto shown = [&](qint64 id) -> const MessageEntity* {
    for (const auto& message : chat.state().messages) {
      if (message.id == id) return &message;
    }
    return nullptr;
  };
  for (const qint64 id : ids) ASSERT_TRUE(shown(id)) << id;
  // Hides the fixture's listed(ids): this one takes a single id and returns the message, or null.
  const auto listed = [&](qint64 id) -> const MessageEntity* {
    for (const auto& message : messenger->state().messages) {
      if (message.id == id) return &message;
    }
    return nullptr;
  };
  // Searches across the chats and not in one of them, so an unread id left behind under the wrong
  // chat is found too.
  const auto unreadInList = [&](qint64 id) {
    for (const auto& c : messenger->state().chats) {
      if (c.unreadMessages.contains(id)) return true;
    }
    return false;
  };
  // Checked before the gap, as the row that reads this message on another device would otherwise
  // hold without any change.
  ASSERT_TRUE(unreadInList(ids[0]));
  const auto suggested = [&](const QString& query, qint64 userId) { return suggests(chat, query, userId); };
  ASSERT_TRUE(suggested("ivanova", 9));
  // Filled in by the "user joined" row and read by its check through the reference capture; until
  // then -1 matches nobody.
  qint64 joined = -1;
  const QString renamed = "Desdemona Petrova";
  const auto nameShown = [&](const MessageEntity* message) { return message && message->senderFullName == renamed; };

  // `change` runs during the gap and the two checks are polled after it. A side that the change
  // does not concern returns true at once. The lambdas capture locals by reference, so the rows
  // must not outlive this test body.
  struct Row {
    const char* name;
    std::function<void()> change;
    std::function<bool()> shownInList;
    std::function<bool()> shownInConversation;
  };
  // The changes are made together before the checks begin, so no row may undo what another one
  // expects; that is why the edited message is not the deleted one.
  const QList<Row> rows{
      {"read on another device",
       [&] { control("/devserver/flags", {{"user", me.email}, {"op", "add"}, {"flag", "read"},
                                          {"messages", QString("[%1]").arg(ids[0])}}); },
       [&] { return !unreadInList(ids[0]); },
       [&] { return shown(ids[0]) && !shown(ids[0])->isUnread(); }},
      {"deleted",
       [&] { control("/devserver/delete_message", {{"message_id", ids[1]}}); },
       [&] { return !listed(ids[1]) && !unreadInList(ids[1]); },
       [&] { return !shown(ids[1]); }},
      {"edited",
       [&] { control("/devserver/update_message", {{"message_id", ids[2]}, {"content", "<p>edited</p>"}}); },
       [&] { return listed(ids[2]) && listed(ids[2])->content == "<p>edited</p>"; },
       [&] { return shown(ids[2]) && shown(ids[2])->content == "<p>edited</p>"; }},
      {"reaction",
       [&] { control("/devserver/reactions", {{"user", "othello@tavrel.test"}, {"message_id", ids[3]},
                                              {"emoji_name", "smile"}, {"emoji_code", "1f604"}}); },
       [] { return true; },
       [&] { return shown(ids[3]) && shown(ids[3])->reactions.size() == 1 &&
                    shown(ids[3])->reactions[0].emojiName() == "smile"; }},
      {"channel left on another device",
       [&] { control("/devserver/subscriptions", {{"user", me.email}, {"stream", "design"}, {"op", "remove"}}); },
       [&] { return chatTitled("design") == nullptr; },
       [] { return true; }},
      {"channel renamed",
       [&] { api("PATCH", "/api/v1/streams/2", {{"new_name", "platform"}}); },
       [&] { return chatTitled("platform") && !chatTitled("engineering"); },
       [] { return true; }},
      {"topic moved to another channel",
       [&] { api("PATCH", QString("/api/v1/messages/%1").arg(moving), {{"stream_id", 4}, {"propagate_mode", "change_all"}}); },
       [&] {
         // The message has to be kept under its new channel and be unread there, not in general.
         // General may have left the list or not, so it is tested for null before its unread ids
         // are read.
         const ChatEntity* random = chatTitled("random");
         const ChatEntity* general = chatTitled("general");
         return random && listed(moving) && listed(moving)->recipientId == random->chatId &&
                random->unreadMessages.contains(moving) && !(general && general->unreadMessages.contains(moving));
       },
       [] { return true; }},
      {"newest message of an open conversation deleted",
       [&] { control("/devserver/delete_message", {{"message_id", fromOthello[1]}}); },
       [&] {
         // With messages {a, b} and b deleted, the chat has to stay and fall back to a as its last
         // message.
         const ChatEntity* c = chatTitled("Othello Moreau");
         return !listed(fromOthello[1]) && c && c->lastMessageId == fromOthello[0];
       },
       [&] { return shownToOthello(fromOthello[0]) && !shownToOthello(fromOthello[1]); }},
      {"user deactivated",
       [&] { control("/devserver/realm_user", {{"user", "othello@tavrel.test"}, {"is_active", false}}); },
       [] { return true; },
       [&] {
         // Deactivating does not remove the person: both the conversation and the people list must
         // still hold him, marked as inactive.
         const auto& user = other->state().userEntity;
         return user && !user->isActive && person(10) && !person(10)->isActive;
       }},
      {"channel unarchived",
       // The server lists its subscription again: nothing to change here.
       [] {},
       [&] {
         // The colour must be non-empty before it is compared, because subscriptionColor() returns
         // an empty string for a channel that is not listed and two empty values would match.
         const ChatEntity* here = chatTitled("lighthouse");
         return here && here->colorString && !here->colorString->isEmpty() &&
                *here->colorString == subscriptionColor(lighthouse);
       },
       [] { return true; }},
      {"user joined",
       [&] { joined = addRealmUser("viola@tavrel.test", "Viola Hart"); },
       [] { return true; },
       [&] { return person(joined) && suggested("hart", joined); }},
      {"user renamed",
       [&] { control("/devserver/realm_user", {{"user", "desdemona@tavrel.test"}, {"full_name", renamed}}); },
       [&] { return chatTitled(renamed) && nameShown(listed(ids[4])); },
       [&] {
         // The new name has to reach three places here: the sender of a message already shown, the
         // conversation's user and the people list.
         const auto& user = chat.state().userEntity;
         return nameShown(shown(ids[4])) && user && user->fullName == renamed && person(9) &&
                person(9)->fullName == renamed;
       }},
  };
  // Several rows wait for a title to disappear, which would hold at once for a chat that was not
  // there to begin with.
  for (const char* title : {"design", "engineering", "random", "general", "Desdemona Ivanova"}) {
    ASSERT_TRUE(chatTitled(title)) << title;
  }

  // The queue is lost; the new registration is answered only after the changes.
  server().clearRequests();
  control("/devserver/delay_path", {{"path", "/api/v1/register"}, {"ms", 800}});
  server().expireAllQueues();
  ASSERT_TRUE(waitUntil([&] { return registrations() == 1; }));
  // The registration has been asked for but not answered, so the client gets no live event for
  // these changes. They have to fit into the 800 ms of the delay; a slow step added to a row could
  // outlast it.
  for (const Row& row : rows) row.change();
  const qint64 during = direct("<p>during the gap</p>");
  control("/devserver/delay_path", {{"path", "/api/v1/register"}, {"ms", 0}});

  // This message was sent in the same gap, so its appearance tells that the list and the
  // conversation have caught up with the server.
  ASSERT_TRUE(waitUntil([&] { return listed(during) && shown(during); }, std::chrono::seconds(10)));
  for (const Row& row : rows) {
    // Non-fatal checks, so that one change that fails to show does not hide the results of the
    // rows after it.
    EXPECT_TRUE(waitUntil(row.shownInList)) << row.name << " (chat list)";
    EXPECT_TRUE(waitUntil(row.shownInConversation)) << row.name << " (conversation)";
  }
  // The organization's tile counts what a registration now lists.
  const qsizetype registered = registeredUnread();
  EXPECT_TRUE(waitUntil([&] { return tiles.unread(organizationId) == registered; }))
      << tiles.unread(organizationId) << " shown, " << registered << " registered";
  // Untouched messages stay as they were.
  EXPECT_TRUE(unreadInList(ids[4]));
  EXPECT_TRUE(shown(ids[4]) && shown(ids[4])->isUnread());
  // Cheap: one page of the list, its unread list, one page of each conversation, and the newest
  // and the unread messages of the channel back.
  int pages = 0;
  // The loads named above come to 1 + 1 + 2 + 2 = 6, within the limit of 7. Other methods on this
  // path are left out of the count, and it has to be taken before freshStart(), whose own loads
  // would add to it.
  for (const auto& request : requestsTo("/api/v1/messages")) pages += request["method"].toString() == "GET";
  EXPECT_LE(pages, 7);
  // What a start now shows.
  const auto fresh = freshStart();
  // The names are those after the changes: engineering is looked up as platform, and design is
  // missing because the user left it.
  for (const char* title : {"lighthouse", "general", "random", "platform"}) {
    const ChatEntity* here = chatTitled(title);
    const ChatEntity* there = chatIn(*fresh, title);
    ASSERT_TRUE(here && there) << title;
    EXPECT_EQ(here->colorString, there->colorString) << title;
    EXPECT_EQ(here->unreadMessages.size(), there->unreadMessages.size()) << title;
  }
  // The fixture's TearDown closes the messenger but knows nothing of these holders, so the test
  // closes them itself.
  people->close();
  other->close();
  chat.close();
}

}  // namespace
