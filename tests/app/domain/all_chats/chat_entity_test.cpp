// Chat-list entries built from and folded with messages.

#include "domain/all_chats/entities/chat_entity.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The factory and updateLastMessage() are given an isMine flag rather than a user id, so each row
// that passes true must use a message sent by this id.
constexpr qint64 kMe = 8;
constexpr qint64 kT = 1714557600;
const RecipientEntity kIago{kMe, "iago@example.com", "Iago Rossi"};
const RecipientEntity kOthello{10, "othello@example.com", "Othello Moreau"};
const RecipientEntity kCordelia{11, "cordelia@example.com", "Cordelia Lindqvist"};

// Two distinct addresses let the tests tell whose picture an entry took: the other participant's
// or the user's own.
const QString kOthelloAvatar = "https://chat.example.com/avatar/10.png";
const QString kIagoAvatar = "https://chat.example.com/avatar/8.png";

// Fills the part that channel and direct messages share and leaves type, displayRecipient and
// recipientId to the two builders below. The avatar is set for each sender, so an entry without
// one has dropped it on purpose. Anyone other than kMe, Cordelia included, gets Othello's picture.
MessageEntity message(qint64 id, qint64 timestamp, const RecipientEntity& sender, bool read) {
  MessageEntity m;
  m.id = id;
  m.timestamp = timestamp;
  m.senderId = sender.userId;
  m.senderFullName = sender.fullName;
  m.avatarUrl = sender.userId == kMe ? kIagoAvatar : kOthelloAvatar;
  m.content = QStringLiteral("<p>message %1</p>").arg(id);
  // Unread is expressed by a flag list without "read", not by an absent list.
  m.flags = read ? QStringList{"read"} : QStringList{};
  return m;
}

// The entry takes its title from the stream name "backend", channelId from streamId 12 and chatId
// from recipientId 40; the distinct numbers show up a mix-up between the two ids.
MessageEntity chatEntityChannelMessage(qint64 id, qint64 timestamp, const RecipientEntity& sender, bool read) {
  MessageEntity m = message(id, timestamp, sender, read);
  m.type = MessageType::stream;
  m.displayRecipient = StreamDisplayRecipient{"backend"};
  m.streamId = 12;
  m.subject = "release";
  m.recipientId = 40;
  return m;
}

// The default list gives a one-to-one chat; pass one recipient for a conversation with oneself or
// three for a group. recipientId stays 77 whatever the list, so chatId must come from the message
// and not from the participants.
MessageEntity directMessage(qint64 id, qint64 timestamp, const RecipientEntity& sender, bool read,
                            const QList<RecipientEntity>& recipients = {kIago, kOthello}) {
  MessageEntity m = message(id, timestamp, sender, read);
  m.type = MessageType::private_;
  m.displayRecipient = DirectMessageRecipients{recipients};
  m.recipientId = 77;
  return m;
}

// Each row starts an entry from message 500 at kT, so the differences between rows come from the
// kind of chat, the sender and the read flag.
TEST(ChatEntityTest, CreatesEntriesFromFirstMessages) {
  struct Case {
    const char* name;
    MessageEntity first;
    bool isMine;
    ChatType type;
    QString title;
    // A message carries only its sender's picture. A one-to-one chat begun by the user therefore
    // has no avatar yet, and channels and groups have none at all.
    std::optional<QString> avatar;
    std::optional<QList<qint64>> userIds;
    std::optional<qint64> channelId;
    // Holds 500 when the first message lacks the "read" flag and stays empty otherwise.
    OrderedIdSet unread;
  };
  // In the row with the user's own message the sender is 8 and the recipients are 8 and 10, so the
  // title must be the name of 10. With 8 as the sole recipient there is nobody else to name, and
  // the user's own name and avatar are used. A group lists all names in recipient order, the
  // user's included.
  const Case cases[] = {
      {"channel", chatEntityChannelMessage(500, kT, kOthello, false), false, ChatType::channel, "backend", std::nullopt,
       std::nullopt, 12, {500}},
      {"direct from the other", directMessage(500, kT, kOthello, false), false, ChatType::direct, "Othello Moreau",
       kOthelloAvatar, QList<qint64>{kMe, 10}, std::nullopt, {500}},
      {"direct, own message", directMessage(500, kT, kIago, true), true, ChatType::direct, "Othello Moreau",
       std::nullopt, QList<qint64>{kMe, 10}, std::nullopt, {}},
      {"conversation with oneself", directMessage(500, kT, kIago, true, {kIago}), true, ChatType::direct,
       "Iago Rossi", kIagoAvatar, QList<qint64>{kMe}, std::nullopt, {}},
      {"group", directMessage(500, kT, kOthello, false, {kIago, kOthello, kCordelia}), false, ChatType::groupDirect,
       "Iago Rossi, Othello Moreau, Cordelia Lindqvist", std::nullopt, QList<qint64>{kMe, 10, 11}, std::nullopt, {500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChatEntity chat = ChatEntity::createChatFromMessage(c.first, c.isMine);
    // Gives 40 for the channel row and 77 for the others.
    EXPECT_EQ(chat.chatId, c.first.recipientId);
    EXPECT_EQ(chat.type, c.type);
    EXPECT_EQ(chat.displayTitle, c.title);
    EXPECT_EQ(chat.avatarUrl, c.avatar);
    EXPECT_EQ(chat.userIds, c.userIds);
    EXPECT_EQ(chat.channelId, c.channelId);
    EXPECT_EQ(chat.unreadMessages, c.unread);
    EXPECT_EQ(chat.lastMessageId, 500);
    EXPECT_EQ(chat.lastMessagePreview, "<p>message 500</p>");
    EXPECT_EQ(chat.lastMessageSenderName, c.first.senderFullName);
    EXPECT_EQ(chat.lastMessageDate, QDateTime::fromSecsSinceEpoch(kT));
    // topics is an optional here, so this asks for no list at all; an empty list would fail.
    EXPECT_FALSE(chat.isPinned || chat.isMuted || chat.topics || chat.colorString);
  }
}

// Each row folds one message into the same base, whose last message is 500 at kT and whose unread
// set is {480}. The 480 is put in by hand so that the rows can show that earlier unread ids
// survive a fold.
TEST(ChatEntityTest, FoldsFurtherMessages) {
  // Started by the user's own message: titled with the other participant, no avatar yet.
  const ChatEntity base =
      ChatEntity::createChatFromMessage(directMessage(500, kT, kIago, true), true).copyWith({.unreadMessages = OrderedIdSet{480}});
  struct Case {
    const char* name;
    MessageEntity next;
    bool isMine;
    // Lets an older message take the last place: 470, sent a minute before 500, replaces it only
    // because this is true.
    bool force;
    qint64 lastId;
    OrderedIdSet unread;
    // Someone else's message supplies the missing picture even when it is too old to become the
    // last one, as 490 and 499 show. The user's own messages leave it absent.
    std::optional<QString> avatar;
  };
  // The later timestamp wins, and within one second the higher id: at kT, 501 replaces 500 but 499
  // does not. The unread set is independent of that choice, so 490 joins it although 500 stays
  // last, while read messages leave it alone.
  const Case cases[] = {
      {"someone's older unread message", directMessage(490, kT - 10, kOthello, false), false, false, 500, {480, 490},
       kOthelloAvatar},
      {"someone's newer unread message", directMessage(510, kT + 10, kOthello, false), false, false, 510, {480, 510},
       kOthelloAvatar},
      {"own newer message", directMessage(505, kT + 5, kIago, true), true, false, 505, {480}, std::nullopt},
      {"later message in the same second", directMessage(501, kT, kOthello, true), false, false, 501, {480},
       kOthelloAvatar},
      {"earlier message in the same second", directMessage(499, kT, kOthello, true), false, false, 500, {480},
       kOthelloAvatar},
      {"same message again", directMessage(500, kT, kIago, true), true, false, 500, {480}, std::nullopt},
      {"forced older message", directMessage(470, kT - 60, kIago, true), true, true, 470, {480}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChatEntity chat = base.updateLastMessage(c.next, c.isMine, c.force);
    EXPECT_EQ(chat.displayTitle, "Othello Moreau");
    EXPECT_EQ(chat.avatarUrl, c.avatar);
    EXPECT_EQ(chat.unreadMessages, c.unread);
    EXPECT_EQ(chat.lastMessageId, c.lastId);
    // The preview, date and sender name must move together with the id. For the repeated message
    // 500 this is true as well, which is harmless because both sources then hold the same values.
    const bool replaced = c.lastId == c.next.id;
    EXPECT_EQ(chat.lastMessageDate, QDateTime::fromSecsSinceEpoch(replaced ? c.next.timestamp : kT));
    EXPECT_EQ(chat.lastMessagePreview, QStringLiteral("<p>message %1</p>").arg(c.lastId));
    EXPECT_EQ(chat.lastMessageSenderName, replaced ? c.next.senderFullName : "Iago Rossi");
    // The fold returns a new entry; base has to stay as it was, since the following rows start
    // from it.
    EXPECT_EQ(base.unreadMessages, (OrderedIdSet{480}));
  }

  // Someone else's message without an avatar keeps the one the entry has.
  ChatEntity withAvatar = base.copyWith({.avatarUrl = kOthelloAvatar});
  // Message 520 is newer and becomes the last one, so only its absent avatar can be the reason for
  // keeping the old picture.
  MessageEntity noAvatar = directMessage(520, kT + 20, kOthello, true);
  noAvatar.avatarUrl.reset();
  EXPECT_EQ(withAvatar.updateLastMessage(noAvatar, false).avatarUrl, kOthelloAvatar);

  // A group's title follows the participants; its avatar stays absent.
  const ChatEntity group = ChatEntity::createChatFromMessage(directMessage(600, kT, kOthello, true, {kIago, kOthello, kCordelia}));
  // The message brings an avatar address along, yet the group must not adopt it. Message 600 was
  // read, so 601 is the only unread id.
  const ChatEntity folded = group.updateLastMessage(directMessage(601, kT + 1, kCordelia, false, {kIago, kOthello, kCordelia}), false);
  EXPECT_EQ(folded.displayTitle, "Iago Rossi, Othello Moreau, Cordelia Lindqvist");
  EXPECT_EQ(folded.avatarUrl, std::nullopt);
  EXPECT_EQ(folded.unreadMessages, (OrderedIdSet{601}));
}

TEST(ChatEntityTest, TopicsColourAndEquality) {
  ChatEntity chat = ChatEntity::createChatFromMessage(chatEntityChannelMessage(500, kT, kOthello, true));
  // The entry has no topic list at this point; the lookup answers with nothing instead of failing.
  EXPECT_EQ(chat.topicFirstUnreadMessageId("release"), std::nullopt);
  chat = chat.copyWith({.topics = QList<TopicEntity>{
                            TopicEntity::newTopic("ci"),
                            TopicEntity::newTopic("release").copyWith({.unreadMessages = OrderedIdSet{507, 503}}),
                            TopicEntity::newTopic("release").copyWith({.unreadMessages = OrderedIdSet{1}}),
                        }});
  // The first topic with a matching name decides, so the second "release" with id 1 is ignored.
  // Within the topic the first inserted id counts, 507, and not the smallest, 503.
  EXPECT_EQ(chat.topicFirstUnreadMessageId("release"), 507);
  // A topic without unread messages and an unknown topic give the same empty answer.
  EXPECT_EQ(chat.topicFirstUnreadMessageId("ci"), std::nullopt);
  EXPECT_EQ(chat.topicFirstUnreadMessageId("deploy"), std::nullopt);

  EXPECT_EQ(chat.backgroundColor(), std::nullopt);
  EXPECT_EQ(chat.copyWith({.colorString = "#76ce90"}).backgroundColor(), QColor(0x76, 0xce, 0x90));
  // The letters g and z are not hex digits; the result is then absent rather than an invalid
  // QColor.
  EXPECT_EQ(chat.copyWith({.colorString = "#76cg9z"}).backgroundColor(), std::nullopt);

  // The unread set compares by its members.
  EXPECT_EQ(chat.copyWith({.unreadMessages = OrderedIdSet{1, 2}}), chat.copyWith({.unreadMessages = OrderedIdSet{2, 1}}));
  EXPECT_NE(chat.copyWith({.unreadMessages = OrderedIdSet{1, 2}}), chat.copyWith({.unreadMessages = OrderedIdSet{1}}));
  EXPECT_NE(chat.copyWith({.isPinned = true}), chat);
}

}  // namespace
