// Changes the user sees that are not messages follow the live events: a channel
// renamed while the program runs keeps its chat and keeps loading, channels
// created, deleted and left elsewhere join and leave the list (an open one
// closes), and users' new names reach their conversations and the people list.

#include "chat_list_fixture.h"

#include "domain/users/usecases/users_use_cases.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/chat/chat_view_state.h"
#include "features/direct_messages/direct_messages_cubit.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrl>

namespace {

using testing_support::await;
using testing_support::waitUntil;

// Adds nothing to the shared fixture, whose server runs with its default options here; the suite
// for older servers below derives from it.
class ChatListLiveChangesTest : public chat_list_testing::ChatListDevServerTest {};

TEST_F(ChatListLiveChangesTest, ARenamedChannelKeepsLoadingAndShowsItsNewName) {
  // Forty messages in one topic, enough that the first page of the conversation does not reach the
  // oldest, which is checked below.
  const QList<qint64> older = injectMessages(
      {{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", "general"}, {"topic", "renames"}}, 40);
  load();
  startEvents();
  auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
  // Shares the fixture's service, so the conversation hears of the rename through the same queue
  // as the chat list.
  ChannelChatCubit channel(service, std::make_shared<GetMessagesUseCase>(repository),
                           std::make_shared<UpdateMessagesFlagsUseCase>(repository),
                           std::make_shared<SendMessageUseCase>(repository), std::make_shared<GetChannelByIdUseCase>(users),
                           std::make_shared<GetTopicsUseCase>(users), std::make_shared<UploadFileUseCase>(repository),
                           std::make_shared<UpdateMessageUseCase>(repository), std::make_shared<GetUsersUseCase>(users),
                           std::make_shared<GetChannelMembersUseCase>(users));
  const ChatEntity* general = chatTitled("general");
  ASSERT_TRUE(general && general->channelId);
  // Copied out because the pointer leads into the list's state, which the rename changes.
  const qint64 streamId = *general->channelId;
  await(channel.getInitialData(std::nullopt, streamId, QStringLiteral("renames"), me.userId));
  ASSERT_TRUE(channel.state().channel);
  // Without older messages still to come, loading more would have nothing to fetch and the check
  // after the rename would prove nothing.
  ASSERT_FALSE(channel.state().isFoundOldestMessage);

  // Renamed through the API, so the client learns of it from the server's event and not from an
  // action of its own.
  const auto answer = server().call("PATCH", QString("/api/v1/streams/%1?new_name=announcements").arg(streamId), {},
                                    me.authorization());
  ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  ASSERT_TRUE(waitUntil([&] { return chatTitled("announcements") != nullptr; }));
  // The chat must change its title, not be joined by a second one under the new name.
  EXPECT_FALSE(chatTitled("general"));
  // The open conversation keeps its own copy of the channel, so it is waited for separately from
  // the list.
  ASSERT_TRUE(waitUntil([&] { return channel.state().channel->name == "announcements"; }));

  // Older pages and live messages of the renamed channel still come.
  await(channel.loadMorePrevMessages());
  // A request that still named the channel in a way the server no longer knows would show as an
  // error here.
  EXPECT_FALSE(channel.state().messagesError);
  bool olderShown = false;
  // older[5] has 34 newer messages of the forty after it, so it is among the last that loading
  // backwards reaches. Holding more than 25 messages is accepted as a sign of an older page too.
  for (const auto& message : channel.state().messages) olderShown = olderShown || message.id == older[5];
  EXPECT_TRUE(olderShown || channel.state().messages.size() > 25);
  const qint64 live = server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                                         {"to", "announcements"}, {"topic", "renames"},
                                                         {"content", "<p>after the rename</p>"}});
  // The message is addressed to the new name, so the open conversation has to match it to the
  // channel it opened under the old one.
  EXPECT_TRUE(waitUntil([&] { return channel.state().lastMessageId == live; }));
  channel.close();
}

TEST_F(ChatListLiveChangesTest, AUsersNewNameReachesTheirConversation) {
  // Sent before the load, so that a conversation titled with the sender's old name is in the list.
  server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "private"},
                                     {"to", QJsonArray{me.email}}, {"content", "<p>hello</p>"}});
  load();
  startEvents();
  ASSERT_TRUE(chatTitled("Desdemona Ivanova"));
  control("/devserver/realm_user", {{"user", "desdemona@tavrel.test"}, {"full_name", "Desdemona Moor"}});
  ASSERT_TRUE(waitUntil([&] { return chatTitled("Desdemona Moor") != nullptr; }));
  // No new message was sent, so the sender's name on the chat's last message has to be rewritten
  // by the rename alone.
  EXPECT_EQ(chatTitled("Desdemona Moor")->lastMessageSenderName, "Desdemona Moor");
}

// A new name reaches the people search (a search showing stays narrowed), the
// mention suggestions and the headers of open direct and group chats; a new
// avatar reaches the header and the people list.
TEST_F(ChatListLiveChangesTest, AUsersNewNameReachesThePeopleSearchAndOpenChatHeaders) {
  load();
  startEvents();
  const auto desdemona = server().user(QStringLiteral("desdemona@tavrel.test"));
  const auto othello = server().user(QStringLiteral("othello@tavrel.test"));
  const auto peoplePointer = peopleList(true);
  DirectMessagesCubit& people = *peoplePointer;
  // The direct conversation's title is the other person's name itself, while the group's title
  // contains it among others; hence the exact comparison for one and contains() for the other.
  const auto direct = directChat({me.userId, desdemona.userId});
  const auto group = directChat({me.userId, desdemona.userId, othello.userId});
  // The headers are given raw pointers to the conversations. They are declared after them and so
  // are destroyed before them.
  ChatViewState directHeader;
  directHeader.setCubit(direct.get());
  ChatViewState groupHeader;
  groupHeader.setCubit(group.get());
  // Starts recording here, after the conversation was loaded, so the signals of the load are not
  // counted.
  QSignalSpy directUsers(direct.get(), &ChatCubit::usersChanged);
  ASSERT_EQ(directHeader.titleName(), "Desdemona Ivanova");
  ASSERT_TRUE(groupHeader.titleName().contains("Desdemona Ivanova"));

  const auto found = [&](const QString& query, qint64 userId) {
    // Leaves the people list narrowed to this query, so calling it also replaces the search that
    // is showing.
    people.searchUsers(query);
    const auto& shown = people.state().filteredUsers;
    return std::any_of(shown.cbegin(), shown.cend(), [&](const DmUserEntity& user) { return user.userId == userId; });
  };
  const auto suggested = [&](const QString& query, qint64 userId) { return suggests(*direct, query, userId); };
  // The old name must be found first; that it is no longer found after the rename would mean
  // nothing otherwise.
  ASSERT_TRUE(found("ivanova", desdemona.userId));
  ASSERT_TRUE(suggested("ivanova", desdemona.userId));
  // Compared after the rename: the new name must neither add a second entry nor drop the person.
  const qsizetype everyone = people.state().users.size();

  // This search is left showing while the rename arrives. "Desdemona Petrova" does not contain
  // "ivanova", so the narrowed list has to become empty by itself.
  people.searchUsers("ivanova");
  control("/devserver/realm_user", {{"user", "desdemona@tavrel.test"}, {"full_name", "Desdemona Petrova"}});
  ASSERT_TRUE(waitUntil([&] { return directHeader.titleName() == "Desdemona Petrova"; }));
  // At least one signal, as the number of times the users are announced is not part of what is
  // tested.
  EXPECT_GE(directUsers.count(), 1);
  // The two conversations are separate holders that take in the event on their own, so the group
  // is waited for as well.
  EXPECT_TRUE(waitUntil([&] { return groupHeader.titleName().contains("Desdemona Petrova"); }));
  EXPECT_FALSE(groupHeader.titleName().contains("Ivanova"));
  // The search that was showing now matches nobody; it is not replaced by everyone.
  EXPECT_TRUE(people.state().filteredUsers.isEmpty());
  EXPECT_EQ(people.state().users.size(), everyone);
  // These start new searches, so they have to come after the checks on the one that was showing.
  EXPECT_TRUE(found("petrova", desdemona.userId));
  EXPECT_FALSE(found("ivanova", desdemona.userId));
  EXPECT_TRUE(suggested("petrova", desdemona.userId));
  EXPECT_FALSE(suggested("ivanova", desdemona.userId));
  EXPECT_EQ(direct->state().userEntity->fullName, "Desdemona Petrova");

  const QString avatar = server().baseUrl() + "/user_avatars/desdemona-2.png";
  // The event carries just the user's id and the new avatar, so whatever it does not mention has
  // to stay as it was; the title is checked again below for that reason.
  server().pushEvent(QJsonObject{{"type", "realm_user"},
                                 {"op", "update"},
                                 {"person", QJsonObject{{"user_id", desdemona.userId}, {"avatar_url", avatar}}}});
  EXPECT_TRUE(waitUntil([&] { return directHeader.avatarUrl() == avatar; }));
  const auto listedAvatar = [&] {
    // Gives an empty string both for a missing person and for one without an avatar, neither of
    // which equals the new address.
    for (const auto& user : people.state().users) {
      if (user.userId == desdemona.userId) return user.avatarUrl.value_or(QString());
    }
    return QString();
  };
  EXPECT_EQ(listedAvatar(), avatar);
  EXPECT_EQ(directHeader.titleName(), "Desdemona Petrova");
  people.close();
  group->close();
  direct->close();
}

// A channel created elsewhere with the user in it joins the list with its own colour;
// a deleted one leaves it with its messages and unread counts, whether it was made
// while the program ran or listed from the start.
TEST_F(ChatListLiveChangesTest, ChannelsCreatedAndDeletedElsewhereJoinAndLeaveTheList) {
  // Gives design an unread message before the load, for the case of a channel that was listed from
  // the start.
  server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", "design"},
                                     {"topic", "icons"}, {"content", "<p>new icons</p>"}});
  load();
  startEvents();
  const auto desdemona = server().user(QStringLiteral("desdemona@tavrel.test"));
  // Made with Desdemona's authorization, so for the signed-in user it happens elsewhere. The
  // subscribers are a JSON list of both ids, percent-encoded to fit in the query.
  const auto created = server().call(
      "POST", QString("/api/v1/channels/create?name=lighthouse&subscribers=%1").arg(QString(QUrl::toPercentEncoding(
                  QString("[%1,%2]").arg(me.userId).arg(desdemona.userId)))),
      {}, desdemona.authorization());
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  const qint64 lighthouseId = created.json().value("id").toInteger();
  ASSERT_TRUE(waitUntil([&] { return chatTitled("lighthouse") != nullptr; }));
  const auto subscription = [&](qint64 streamId) -> const SubscriptionEntity* {
    for (const auto& held : messenger->state().subscribedChannels) {
      if (held.streamId == streamId) return &held;
    }
    return nullptr;
  };
  // The chat and the subscription are two parts of the state, so seeing the first is not taken as
  // proof of the second.
  ASSERT_TRUE(waitUntil([&] { return subscription(lighthouseId) != nullptr; }));
  EXPECT_EQ(subscription(lighthouseId)->name, "lighthouse");
  EXPECT_FALSE(subscription(lighthouseId)->color.isEmpty());

  const ChatEntity* design = chatTitled("design");
  ASSERT_TRUE(design && design->channelId);
  struct Case {
    const char* name;
    qint64 streamId;
  };
  // One channel made while the program runs and one known from the first load. The ids are copied
  // into the cases, as `design` points into a list that changes during the loop.
  for (const Case& c : {Case{"lighthouse", lighthouseId}, Case{"design", *design->channelId}}) {
    SCOPED_TRACE(c.name);
    const ChatEntity* chat = chatTitled(c.name);
    ASSERT_TRUE(chat);
    // Kept by value, because the chat it belongs to is gone when the leftovers are looked for.
    const qint64 chatId = chat->chatId;
    // Something must be unread, or finding nothing left over below would be no result. This test
    // sends nothing to lighthouse, so its unread message comes with the creation of the channel.
    EXPECT_FALSE(chat->unreadMessages.isEmpty());
    // The server's event for clients that do not keep archived channels.
    pushChannelDeleted(c.streamId);
    ASSERT_TRUE(waitUntil([&] { return chatTitled(c.name) == nullptr; }));
    EXPECT_FALSE(subscription(c.streamId));
    // The chat can vanish while its messages remain in the state, where they would still add to
    // unread counts; so both message lists are searched for its id.
    for (const auto& message : messenger->state().unreadMessages) EXPECT_NE(message.recipientId, chatId);
    for (const auto& message : messenger->state().messages) EXPECT_NE(message.recipientId, chatId);
  }
  // The rest of the list stays.
  EXPECT_TRUE(chatTitled("general"));
}

// A channel left elsewhere (the server's "remove") or deleted leaves the list with its
// unread counts and subscription; when it is the open conversation, that closes too.
TEST_F(ChatListLiveChangesTest, ChannelsLeftOrDeletedElsewhereLeaveTheListAndCloseTheirConversation) {
  // One channel for each case below, with an unread message in it so that there is a count to
  // clear.
  for (const char* channel : {"design", "engineering", "random"}) {
    server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", channel},
                                       {"topic", "plans"}, {"content", "<p>unread</p>"}});
  }
  load();
  startEvents();
  QSignalSpy removed(messenger.get(), &MessengerCubit::channelsRemoved);
  // `open` says whether the channel is the selected conversation when it goes, `deleted` whether
  // it goes by a "delete" event or by the removal of the user's subscription.
  struct Case {
    const char* name;
    bool open;
    bool deleted;
  };
  for (const Case& c : {Case{"design", false, false}, Case{"engineering", true, false}, Case{"random", true, true}}) {
    SCOPED_TRACE(c.name);
    const ChatEntity* chat = chatTitled(c.name);
    ASSERT_TRUE(chat && chat->channelId);
    const qint64 chatId = chat->chatId;
    const qint64 streamId = *chat->channelId;
    EXPECT_FALSE(chat->unreadMessages.isEmpty());
    if (c.open) {
      // A direct conversation opened by its members before must not take the pane back.
      await(messenger->createEmptyChat(OrderedIdSet{me.userId, 8}));
      // Selected with a topic, so that the check for a cleared topic has something to clear.
      messenger->selectChat(*chatTitled(c.name), QStringLiteral("plans"));
    }
    // Emptied in each pass, so that the count below covers this removal alone.
    removed.clear();
    if (c.deleted) {
      pushChannelDeleted(streamId);
    } else {
      control("/devserver/subscriptions", {{"user", me.email}, {"stream", c.name}, {"op", "remove"}});
    }
    ASSERT_TRUE(waitUntil([&] { return chatTitled(c.name) == nullptr; }));
    for (const auto& message : messenger->state().unreadMessages) EXPECT_NE(message.recipientId, chatId);
    for (const auto& held : messenger->state().subscribedChannels) EXPECT_NE(held.streamId, streamId);
    // Exactly one signal, naming exactly this channel: a second one would make its receivers
    // handle the same removal twice.
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().first().value<QList<qint64>>(), QList<qint64>{streamId});
    // For the two open channels this shows that the conversation was closed, with the members of
    // the earlier direct one gone too. For design, which was not opened, it shows that a removal
    // does not select anything.
    EXPECT_FALSE(messenger->state().selectedChat);
    EXPECT_FALSE(messenger->state().selectedTopic);
    EXPECT_TRUE(messenger->state().usersIds.isEmpty());
  }
  // The rest of the list stays, and so does a conversation open elsewhere; a channel joined again comes back.
  ASSERT_TRUE(chatTitled("general"));
  const qint64 generalId = chatTitled("general")->chatId;
  // Opened before design is joined again, to show that a channel coming back does not take over
  // the selection.
  messenger->selectChat(*chatTitled("general"));
  control("/devserver/subscriptions", {{"user", me.email}, {"stream", "design"}, {"op", "add"}});
  ASSERT_TRUE(waitUntil([&] { return chatTitled("design") != nullptr; }));
  ASSERT_TRUE(messenger->state().selectedChat);
  EXPECT_EQ(messenger->state().selectedChat->chatId, generalId);
}

// A start after a channel was left elsewhere: its history and its unread messages
// do not bring it back, whichever load answers first.
TEST_F(ChatListLiveChangesTest, AChannelLeftElsewhereStaysOutAfterARestart) {
  // Holds the unread message ids of the channel that is left; engineering gets the same message
  // but stays, to show that the filter does not remove too much.
  QList<qint64> left;
  for (const char* channel : {"design", "engineering"}) {
    const qint64 id = server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                                         {"to", channel}, {"topic", "plans"}, {"content", "<p>unread</p>"}});
    // Compares the text; == on two const char* would compare addresses.
    if (QLatin1String(channel) == QLatin1String("design")) left << id;
  }
  // This test does not call startEvents(), so no event tells the client that the channel was left;
  // it can find out from its loads alone.
  control("/devserver/subscriptions", {{"user", me.email}, {"stream", "design"}, {"op", "remove"}});
  struct Order {
    const char* name;
    bool unreadFirst;
  };
  for (const Order& order : {Order{"unread messages first", true}, Order{"the first page first", false}}) {
    SCOPED_TRACE(order.name);
    // Empties the list between the passes, so that the second order does not build on what the
    // first one loaded.
    messenger->resetState(organizationId);
    // The first pass runs unread messages, first page, remaining history; the second runs first
    // page, remaining history, unread messages. The expectations are the same for both.
    if (order.unreadFirst) await(messenger->getUnreadMessages());
    load();
    await(messenger->lazyLoadAllMessages());
    if (!order.unreadFirst) await(messenger->getUnreadMessages());
    EXPECT_EQ(chatTitled("design"), nullptr);
    ASSERT_TRUE(chatTitled("engineering"));
    EXPECT_TRUE(chatTitled("general"));
    for (const auto& message : messenger->state().unreadMessages) EXPECT_FALSE(left.contains(message.id));
    // The history is checked by channel and not by message id, as it may hold older messages of
    // the channel besides the one injected above.
    for (const auto& message : messenger->state().messages) EXPECT_NE(message.streamId, std::optional<qint64>(3));
  }
}

// Changes made elsewhere show as a start now would show them: a channel unarchived
// comes back with its colour, someone who joined is in the people list and the
// mention suggestions, and the organization's tile counts the unread messages its
// server counts when one is marked unread or an unread one is deleted.
TEST_F(ChatListLiveChangesTest, ChangesElsewhereShowAsAFreshStartShowsThem) {
  const auto channelMessage = [&](const QString& channel) {
    return server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", channel},
                                              {"topic", "plans"}, {"content", "<p>unread</p>"}});
  };
  channelMessage("design");
  const qint64 toDelete = channelMessage("general");
  const qint64 toMarkUnread = channelMessage("general");
  // Marked as read before the load, so that marking it unread later is a real change and raises
  // the count by one.
  control("/devserver/flags", {{"user", me.email}, {"op", "add"}, {"flag", "read"},
                               {"messages", QString("[%1]").arg(toMarkUnread)}});
  load();
  // Made before the queue is started, so that the tile receives the unread list of the first
  // registration.
  chat_list_testing::OrganizationTiles tiles(harness, service, profile);
  startEvents();
  const qsizetype atStart = registeredUnread();
  // The tile has to agree with the server before anything is changed; a difference found in the
  // loop below then belongs to the row being tested.
  ASSERT_TRUE(waitUntil([&] { return tiles.unread(organizationId) == atStart; }));
  const auto people = peopleList(true);
  const auto desdemona = server().user(QStringLiteral("desdemona@tavrel.test"));
  const auto chat = directChat({me.userId, desdemona.userId});
  const auto suggested = [&](const QString& query, qint64 userId) { return suggests(*chat, query, userId); };
  // Asked once before Viola joins, so that suggestions which were already in use have to take her
  // in later.
  ASSERT_TRUE(suggested("ivanova", desdemona.userId));
  const ChatEntity* design = chatTitled("design");
  ASSERT_TRUE(design && design->channelId);
  const qint64 designId = *design->channelId;
  // A copy of the value, because the chat is removed next and its colour must be compared with the
  // one it returns with.
  const std::optional<QString> designColor = design->colorString;
  // Two missing colours would compare equal, so the row below needs a real one to start from.
  ASSERT_TRUE(designColor && !designColor->isEmpty());
  // Archived: the server's event for clients that do not keep archived channels.
  pushChannelDeleted(designId);
  ASSERT_TRUE(waitUntil([&] { return chatTitled("design") == nullptr; }));

  qint64 joined = -1;
  // `shown` is polled until it holds; `asAtAFreshStart` then runs once and compares with newly
  // loaded state, or does nothing where the checks in the loop are enough.
  struct Row {
    const char* name;
    std::function<void()> change;
    std::function<bool()> shown;
    std::function<void()> asAtAFreshStart;
  };
  const QList<Row> rows{
      {"channel unarchived",
       [&] {
         // The server still has the channel, since just the "delete" event was sent, so its own
         // description of the channel is used for the "create" event. The assertion inside ends
         // this lambda, not the test.
         const auto stream = server().call("GET", QString("/api/v1/streams/%1").arg(designId), {}, me.authorization());
         ASSERT_EQ(stream.status, 200);
         server().pushEvent(QJsonObject{{"type", "stream"}, {"op", "create"},
                                        {"streams", QJsonArray{stream.json()["stream"].toObject()}}},
                            me.userId);
       },
       [&] { return chatTitled("design") && chatTitled("design")->colorString == designColor; },
       [&] {
         // Held in a local for as long as `there`, which points into its state.
         const auto fresh = freshStart();
         const ChatEntity* there = chatIn(*fresh, "design");
         ASSERT_TRUE(there);
         EXPECT_EQ(chatTitled("design")->colorString, there->colorString);
         EXPECT_EQ(chatTitled("design")->unreadMessages.size(), there->unreadMessages.size());
       }},
      {"user joined",
       [&] { joined = addRealmUser("viola@tavrel.test", "Viola Hart"); },
       [&] { return personIn(*people, joined) != nullptr; },
       [&] {
         EXPECT_TRUE(suggested("hart", joined));
         const auto fresh = peopleList(false);
         ASSERT_TRUE(personIn(*fresh, joined));
         EXPECT_EQ(personIn(*people, joined)->fullName, personIn(*fresh, joined)->fullName);
         // Equal sizes show that the newcomer was added once and that nobody was dropped.
         EXPECT_EQ(people->state().users.size(), fresh->state().users.size());
         fresh->close();
       }},
      {"marked as unread elsewhere",
       [&] {
         // Removing the "read" flag is how a message becomes unread again.
         control("/devserver/flags", {{"user", me.email}, {"op", "remove"}, {"flag", "read"},
                                      {"messages", QString("[%1]").arg(toMarkUnread)}});
       },
       [&] { return chatTitled("general") && chatTitled("general")->unreadMessages.contains(toMarkUnread); },
       [&] {}},
      {"unread message deleted",
       [&] { control("/devserver/delete_message", {{"message_id", toDelete}}); },
       [&] { return chatTitled("general") && !chatTitled("general")->unreadMessages.contains(toDelete); },
       [&] {}},
  };
  // Unlike a set of changes made at once, each row is settled and compared before the next one
  // starts, so the server's state builds up from row to row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.change();
    ASSERT_TRUE(waitUntil(row.shown));
    row.asAtAFreshStart();
    // The tile counts what a registration now lists, and so does the chat list.
    const qsizetype registered = registeredUnread();
    // The number is asked for again in each pass because the rows move it: marking toMarkUnread
    // raises it by one, and deleting toDelete lowers it by one.
    EXPECT_TRUE(waitUntil([&] { return tiles.unread(organizationId) == registered; }))
        << tiles.unread(organizationId) << " shown, " << registered << " registered";
    const auto fresh = freshStart();
    // The chat list keeps its counts apart from the tile's, so it is compared with a new load of
    // its own.
    EXPECT_EQ(chatTitled("general")->unreadMessages.size(), chatIn(*fresh, "general")->unreadMessages.size());
  }
  people->close();
  chat->close();
}

// Servers before feature level 222 tell a deactivation as a "remove" and a
// reactivation as an "add" of the whole user.
class ChatListOlderServerTest : public ChatListLiveChangesTest {
 protected:
  // The level of 170 is below 222, so this server describes both changes in the older way.
  testing_support::DevServer::Options serverOptions() const override {
    return {{}, std::nullopt, {QStringLiteral("--feature-level"), QStringLiteral("170")}};
  }
};

TEST_F(ChatListOlderServerTest, DeactivationsAndReactivationsShowAsAFreshStartShowsThem) {
  load();
  startEvents();
  const auto othello = server().user(QStringLiteral("othello@tavrel.test"));
  const auto people = peopleList(true);
  const auto chat = directChat({me.userId, othello.userId});
  // Othello must start out active, or the first pass would wait for a state that is already there.
  ASSERT_TRUE(personIn(*people, othello.userId) && personIn(*people, othello.userId)->isActive);
  // Deactivation comes first, as the second pass needs an inactive user to bring back.
  for (const bool active : {false, true}) {
    SCOPED_TRACE(active ? "reactivated" : "deactivated");
    control("/devserver/realm_user", {{"user", othello.email}, {"is_active", active}});
    // He has to stay in the list with the flag turned, although the event tells of a "remove".
    ASSERT_TRUE(waitUntil([&] { return personIn(*people, othello.userId)->isActive == active; }));
    // The open conversation holds its own copy of the user, so it has to follow the event
    // separately.
    EXPECT_TRUE(waitUntil([&] { return chat->state().userEntity && chat->state().userEntity->isActive == active; }));
    const auto fresh = peopleList(false);
    EXPECT_EQ(personIn(*fresh, othello.userId)->isActive, active);
    // An "add" for someone who is already listed must update him and not list him twice.
    EXPECT_EQ(people->state().users.size(), fresh->state().users.size());
    fresh->close();
  }
  people->close();
  chat->close();
}

}  // namespace
