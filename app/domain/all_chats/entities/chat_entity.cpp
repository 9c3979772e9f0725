/*
 * Builds the entries of the chat list and folds messages into them. createChatFromMessage makes an
 * entry from one message; updateLastMessage takes in a further one and returns a changed copy,
 * leaving the original as it was. Both rely on the caller to say whether a message is the user's
 * own, which decides whose name and avatar the entry shows.
 */
#include "domain/all_chats/entities/chat_entity.h"

#include "core/json/format_exception.h"
#include "core/utils/conversions.h"

namespace {

// Equal sizes and every id of a found in b are enough, since a set holds no id twice: {1, 2}
// matches {2, 1}, while {1, 2} and {1, 3} differ at the 2.
bool sameMembers(const OrderedIdSet& a, const OrderedIdSet& b) {
  if (a.size() != b.size()) return false;
  for (qint64 id : a) {
    if (!b.contains(id)) return false;
  }
  return true;
}

// The limit is "at most 2" and not "exactly 2" because a conversation with oneself has a single
// recipient.
bool isOneToOne(const MessageEntity& message) {
  return message.type == MessageType::private_ && message.displayRecipient.isDirect() &&
         message.displayRecipient.recipients().size() <= 2;
}

// The participant other than the sender; none in a conversation with oneself.
std::optional<RecipientEntity> otherParticipant(const MessageEntity& message) {
  for (const auto& recipient : message.displayRecipient.recipients()) {
    if (recipient.userId != message.senderId) return recipient;
  }
  return std::nullopt;
}

// A chat's date is held in UTC: a local-time date goes through the C library's
// time zone code (a stat of /etc/localtime) on every conversion, once per chat
// when thousands are folded. Views show it with toLocalTime().
QDateTime lastMessageDateOf(const MessageEntity& message) {
  return QDateTime::fromSecsSinceEpoch(message.timestamp, Qt::UTC);
}

}  // namespace

ChatEntity ChatEntity::createChatFromMessage(const MessageEntity& message, bool isMyMessage) {
  ChatEntity chat;
  chat.chatId = message.recipientId;
  chat.displayTitle = message.displayTitle();
  if (message.type == MessageType::stream) {
    chat.type = ChatType::channel;
  } else {
    const auto& recipients = message.displayRecipient.recipients();
    // The user counts among the recipients: one or two of them make a direct chat, three or more a
    // group.
    chat.type = recipients.size() <= 2 ? ChatType::direct : ChatType::groupDirect;
    QList<qint64> ids;
    ids.reserve(recipients.size());
    for (const auto& recipient : recipients) ids.append(recipient.userId);
    chat.userIds = ids;
    if (chat.type == ChatType::direct) {
      // On the user's own message the sender is the user, so the recipient who is not the sender
      // is the one to name. For someone else's message the title set above stays.
      const auto other = isMyMessage ? otherParticipant(message) : std::nullopt;
      if (other) {
        // The other participant's avatar is not in the user's own message.
        chat.displayTitle = other->fullName;
      } else {
        // Reached in two cases: the message is from the other participant, whose avatar it
        // carries, or the user writes to themselves and the avatar is their own.
        chat.avatarUrl = message.avatarUrl;
      }
    }
  }
  chat.lastMessageId = message.id;
  chat.lastMessagePreview = message.shownContent();
  chat.lastMessageSenderName = message.senderFullName;
  chat.lastMessageDate = lastMessageDateOf(message);
  if (message.isUnread()) chat.unreadMessages.insert(message.id);
  chat.channelId = message.streamId;
  return chat;
}

ChatEntity ChatEntity::updateLastMessage(const MessageEntity& message, bool isMyMessage,
                                         bool forceUpdateLastMessage) const {
  ChatEntity chat = *this;
  if (!isMyMessage) {
    Changes refresh;
    refresh.displayTitle = message.displayTitle();
    // In a group or channel the avatar would change with each sender, so the entry's avatar is
    // left alone there.
    if (isOneToOne(message)) refresh.avatarUrl = message.avatarUrl;
    chat = chat.copyWith(refresh);
    if (message.isUnread()) {
      // Changes replaces the unread ids as a whole, so the old ones must be copied and extended;
      // passing just the new id would lose the rest.
      OrderedIdSet unread = chat.unreadMessages;
      unread.insert(message.id);
      chat = chat.copyWith(Changes{.unreadMessages = std::move(unread)});
    }
  }
  const qint64 lastSeconds = lastMessageDate.toSecsSinceEpoch();
  // Within one second the id decides. After a last message (100, 7), the message (100, 8) is
  // newer, but (100, 6) and (99, 9) are not. Messages can thus arrive out of order without an
  // older one taking the last place, unless the caller forces it.
  const bool isNewer = message.timestamp > lastSeconds || (message.timestamp == lastSeconds && message.id > lastMessageId);
  if (isNewer || forceUpdateLastMessage) {
    // These four fields change together so that the entry does not mix details of two messages.
    // The designators must keep the order in which Changes declares them, or the code will not
    // compile.
    chat = chat.copyWith(Changes{.lastMessageId = message.id,
                                 .lastMessagePreview = message.shownContent(),
                                 .lastMessageDate = lastMessageDateOf(message),
                                 .lastMessageSenderName = message.senderFullName});
  }
  return chat;
}

// Since none means "keep", avatarUrl, topics and colorString can be replaced here but not cleared
// back to none. An empty text or an empty set is a value and does replace the old one; that is how
// unread ids can be emptied.
ChatEntity ChatEntity::copyWith(const Changes& changes) const {
  ChatEntity copy = *this;
  if (changes.displayTitle) copy.displayTitle = *changes.displayTitle;
  if (changes.avatarUrl) copy.avatarUrl = changes.avatarUrl;
  if (changes.lastMessageId) copy.lastMessageId = *changes.lastMessageId;
  if (changes.lastMessagePreview) copy.lastMessagePreview = *changes.lastMessagePreview;
  if (changes.lastMessageDate) copy.lastMessageDate = *changes.lastMessageDate;
  if (changes.lastMessageSenderName) copy.lastMessageSenderName = *changes.lastMessageSenderName;
  if (changes.unreadMessages) copy.unreadMessages = *changes.unreadMessages;
  if (changes.isPinned) copy.isPinned = *changes.isPinned;
  if (changes.isMuted) copy.isMuted = *changes.isMuted;
  if (changes.topics) copy.topics = changes.topics;
  if (changes.colorString) copy.colorString = changes.colorString;
  return copy;
}

// Names must match exactly, including case. The search ends at the first match, even if that topic
// has nothing unread.
std::optional<qint64> ChatEntity::topicFirstUnreadMessageId(const QString& topicName) const {
  if (!topics) return std::nullopt;
  for (const auto& topic : *topics) {
    if (topic.topicName == topicName) return topic.firstUnreadMessageId();
  }
  return std::nullopt;
}

std::optional<QColor> ChatEntity::backgroundColor() const {
  if (!colorString) return std::nullopt;
  // parseColor reports a malformed text by throwing. Catching it here costs the entry only its
  // colour, and the caller handles it like an absent one.
  try {
    return parseColor(*colorString);
  } catch (const FormatException&) {
    return std::nullopt;
  }
}

// A field added to ChatEntity must be added here too, or changes to it go unnoticed. Order matters
// for topics and userIds, which are compared as lists, but not for the unread ids.
bool operator==(const ChatEntity& a, const ChatEntity& b) {
  return a.chatId == b.chatId && a.type == b.type && a.displayTitle == b.displayTitle && a.avatarUrl == b.avatarUrl &&
         a.lastMessageId == b.lastMessageId && a.lastMessagePreview == b.lastMessagePreview &&
         a.lastMessageSenderName == b.lastMessageSenderName && a.lastMessageDate == b.lastMessageDate &&
         sameMembers(a.unreadMessages, b.unreadMessages) && a.isPinned == b.isPinned && a.isMuted == b.isMuted &&
         a.topics == b.topics && a.channelId == b.channelId && a.userIds == b.userIds && a.colorString == b.colorString;
}
