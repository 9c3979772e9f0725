// The copy rules of both conversation states.

#include "features/channel_chat/channel_chat_state.h"
#include "features/chat/chat_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks how copyWith builds a new conversation state from an old one and a Changes value. A field
// left out of Changes keeps its old value, while a nullable one can also be cleared by an explicit
// none. The ends of the chat list are derived from the messages, and the queue of pending reads is
// shared by the copies instead of being duplicated. The chat cases start from the state made by
// filledChat, and the channel state is held to the same keep-or-clear rule.
MessageEntity messageWithId(qint64 id) {
  MessageEntity m;
  m.id = id;
  return m;
}

ChatState filledChat() {
  ChatState s;
  ChatState::Changes c;
  c.messages = QList<MessageEntity>{messageWithId(5), messageWithId(9)};
  c.memberIds = OrderedIdSet{1, 2};
  c.myUserId = 1;
  // The nullable fields are optionals inside an optional, so emplace sets the outer one. An unset
  // outer means keep, and an outer holding nullopt means clear. Plain assignment of nullopt would
  // empty the outer one and so mean keep.
  c.typingId.emplace(2);
  c.uploadFileError.emplace(QStringLiteral("too big"));
  c.uploadFileErrorName.emplace(QStringLiteral("a.pdf"));
  c.isFoundNewestMessage = true;
  return s.copyWith(c);
}

TEST(ChatStateTest, CopiesKeepClearOrFollowTheListAsTheirFieldsSay) {
  struct Case {
    const char* name;
    std::function<ChatState::Changes()> changes;
    std::function<void(const ChatState&)> check;
  };
  // firstMessageId and lastMessageId are not set by any row: they follow from messages. The list
  // 5, 9 gives the ends 5 and 9, a list with just 3 gives 3 for both, and an empty list gives
  // none.
  const std::vector<Case> cases{
      {"nothing given keeps every field",
       [] { return ChatState::Changes{}; },
       [](const ChatState& s) {
         EXPECT_EQ(s.messages.size(), 2);
         EXPECT_EQ(s.firstMessageId, 5);
         EXPECT_EQ(s.lastMessageId, 9);
         EXPECT_EQ(s.typingId, 2);
         EXPECT_EQ(s.uploadFileError, "too big");
         EXPECT_EQ(s.memberIds, (OrderedIdSet{1, 2}));
         EXPECT_EQ(s.myUserId, 1);
         EXPECT_TRUE(s.isFoundNewestMessage);
       }},
      {"an explicit none clears the error and the typing id",
       [] {
         ChatState::Changes c;
         c.uploadFileError.emplace(std::nullopt);
         c.uploadFileErrorName.emplace(std::nullopt);
         c.typingId.emplace(std::nullopt);
         return c;
       },
       [](const ChatState& s) {
         EXPECT_FALSE(s.uploadFileError);
         EXPECT_FALSE(s.uploadFileErrorName);
         EXPECT_FALSE(s.typingId);
       }},
      {"another mark keeps the error and the ends",
       [] {
         ChatState::Changes c;
         c.isLoadingMore = true;
         return c;
       },
       [](const ChatState& s) {
         EXPECT_TRUE(s.isLoadingMore);
         EXPECT_EQ(s.uploadFileError, "too big");
         EXPECT_EQ(s.firstMessageId, 5);
         EXPECT_EQ(s.lastMessageId, 9);
       }},
      {"a new list moves the ends with it",
       [] {
         ChatState::Changes c;
         c.messages = QList<MessageEntity>{messageWithId(3)};
         return c;
       },
       [](const ChatState& s) {
         EXPECT_EQ(s.firstMessageId, 3);
         EXPECT_EQ(s.lastMessageId, 3);
       }},
      {"an empty list has no ends",
       [] {
         ChatState::Changes c;
         c.messages = QList<MessageEntity>{};
         return c;
       },
       [](const ChatState& s) {
         EXPECT_FALSE(s.firstMessageId);
         EXPECT_FALSE(s.lastMessageId);
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ChatState before = filledChat();
    const ChatState after = before.copyWith(test.changes());
    test.check(after);
    // Compares the pointers, not the contents: whatever was changed, the copy must point to the
    // same queue.
    EXPECT_EQ(after.pendingReadMessageIds.get(), before.pendingReadMessageIds.get());
  }
}

TEST(ChatStateTest, TheReadQueueIsOneSetAcrossCopies) {
  ChatState s;
  s.pendingReadMessageIds->insert(7);
  const ChatState copy = s.copyWith();
  EXPECT_TRUE(copy.pendingReadMessageIds->contains(7));
  // The const copy fixes the pointer, not the set behind it, so the insert compiles and the
  // original sees 8. Ids queued through an older state are therefore not lost when a new state
  // replaces it.
  copy.pendingReadMessageIds->insert(8);
  EXPECT_TRUE(s.pendingReadMessageIds->contains(8));
}

TEST(ChannelChatStateTest, ChannelAndTopicClearOnlyOnAnExplicitNone) {
  ChannelChatState s;
  ChannelChatState::Changes fill;
  fill.channel.emplace(StreamEntity{4, QStringLiteral("general"), 3});
  fill.topic.emplace(TopicEntity::newTopic(QStringLiteral("lunch")));
  fill.messages = QList<MessageEntity>{messageWithId(1)};
  fill.myUserId = 8;
  s = s.copyWith(fill);

  // A copy without changes must keep channel and topic, even though both can be empty.
  const ChannelChatState kept = s.copyWith();
  ASSERT_TRUE(kept.channel && kept.topic);
  EXPECT_EQ(kept.channel->name, "general");
  EXPECT_EQ(kept.messages.size(), 1);
  EXPECT_EQ(kept.myUserId, 8);

  ChannelChatState::Changes clear;
  clear.channel.emplace(std::nullopt);
  clear.topic.emplace(std::nullopt);
  const ChannelChatState cleared = s.copyWith(clear);
  EXPECT_FALSE(cleared.channel);
  EXPECT_FALSE(cleared.topic);
  EXPECT_EQ(cleared.messages.size(), 1);
}

TEST(EditingAttachmentTest, EqualByEveryField) {
  const EditingAttachment a{"a.PNG", "PNG", "/user_uploads/1/a.PNG", UploadFileType::file, "[a.PNG](/user_uploads/1/a.PNG)"};
  EditingAttachment b = a;
  EXPECT_EQ(a, b);
  // Differs from the original in letter case alone, so the comparison of extensions has to be
  // exact.
  b.extension = "png";
  EXPECT_NE(a, b);
}

}  // namespace
