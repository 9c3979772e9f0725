#pragma once

#include "core/enums/chat_type.h"
#include "core/utils/ordered_id_set.h"
#include "domain/channels/entities/topic_entity.h"
#include "domain/messages/entities/message_entity.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One entry of the chat list: a channel, a direct or a group conversation.
struct ChatEntity {
  qint64 chatId = 0;  // the recipient id of the conversation's messages
  ChatType type = ChatType::channel;
  QString displayTitle;
  std::optional<QString> avatarUrl;  // one-to-one conversations only
  qint64 lastMessageId = 0;
  QString lastMessagePreview;
  QString lastMessageSenderName;
  QDateTime lastMessageDate;
  OrderedIdSet unreadMessages;
  bool isPinned = false;
  bool isMuted = false;
  std::optional<QList<TopicEntity>> topics;
  std::optional<qint64> channelId;
  std::optional<QList<qint64>> userIds;  // participants, in the server's order
  std::optional<QString> colorString;   // "#" and hexadecimal digits

  // The entry a conversation's first message makes. A one-to-one conversation is
  // titled with the other participant, also when the message is the user's own.
  static ChatEntity createChatFromMessage(const MessageEntity& message, bool isMyMessage = false);

  // Folds a further message in: someone else's message refreshes title and avatar and
  // adds its id when unread; a message newer by (timestamp, id), or any message when
  // forced, becomes the last message.
  ChatEntity updateLastMessage(const MessageEntity& message, bool isMyMessage,
                               bool forceUpdateLastMessage = false) const;

  // Fields a copy may change; an empty one keeps the old value.
  struct Changes {
    std::optional<QString> displayTitle{};
    std::optional<QString> avatarUrl{};
    std::optional<qint64> lastMessageId{};
    std::optional<QString> lastMessagePreview{};
    std::optional<QDateTime> lastMessageDate{};
    std::optional<QString> lastMessageSenderName{};
    std::optional<OrderedIdSet> unreadMessages{};
    std::optional<bool> isPinned{};
    std::optional<bool> isMuted{};
    std::optional<QList<TopicEntity>> topics{};
    std::optional<QString> colorString{};
  };
  ChatEntity copyWith(const Changes& changes) const;

  // The first unread id of the first topic with this name; none when there is no such topic.
  std::optional<qint64> topicFirstUnreadMessageId(const QString& topicName) const;

  // The colour of colorString; none when absent or not a colour.
  std::optional<QColor> backgroundColor() const;

  // All fields; the unread set by its members, whatever their order.
  friend bool operator==(const ChatEntity& a, const ChatEntity& b);
};

// Every member is a Qt container or value type, an optional of one or a plain value.
Q_DECLARE_TYPEINFO(ChatEntity, Q_RELOCATABLE_TYPE);
