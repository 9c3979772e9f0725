#pragma once

#include "domain/all_chats/entities/chat_entity.h"
#include "domain/channels/entities/subscription_entity.h"
#include "domain/messages/entities/message_entity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Folding helpers shared by the messenger holder's source files.
namespace messenger_folding {

// Chat dates are held in UTC: a local-time date converts through the C library's
// time zone code on every comparison and every epoch read, and the sort reads
// thousands of them per event. The list model hands them out in local time.
inline QDateTime chatDate(const MessageEntity& message) { return QDateTime::fromSecsSinceEpoch(message.timestamp, Qt::UTC); }

inline bool isOneToOne(const MessageEntity& message) {
  return message.type == MessageType::private_ && message.displayRecipient.isDirect() &&
         message.displayRecipient.recipients().size() <= 2;
}

// The last-message half of ChatEntity::updateLastMessage, applied in place: a
// message newer by (timestamp, id), or any message when forced, becomes the last one.
inline void foldLastMessage(ChatEntity& chat, const MessageEntity& message, bool force = false) {
  const qint64 lastSeconds = chat.lastMessageDate.isValid() ? chat.lastMessageDate.toSecsSinceEpoch() : 0;
  const bool isNewer = !chat.lastMessageDate.isValid() || message.timestamp > lastSeconds ||
                       (message.timestamp == lastSeconds && message.id > chat.lastMessageId);
  if (isNewer || force) {
    chat.lastMessageId = message.id;
    chat.lastMessagePreview = message.shownContent();
    chat.lastMessageDate = chatDate(message);
    chat.lastMessageSenderName = message.senderFullName;
  }
}

// The chat comes dated as chatDate() dates it (in UTC).
inline ChatEntity newChat(const MessageEntity& message, bool isMyMessage) {
  ChatEntity chat = ChatEntity::createChatFromMessage(message, isMyMessage);
  if (isMyMessage) chat.avatarUrl.reset();
  return chat;
}

inline void applySubscription(ChatEntity& chat, const QHash<qint64, const SubscriptionEntity*>& subscriptions) {
  if (chat.type != ChatType::channel) return;
  static const SubscriptionEntity placeholder = SubscriptionEntity::fake();
  const SubscriptionEntity* found = chat.channelId ? subscriptions.value(*chat.channelId) : nullptr;
  const SubscriptionEntity& subscription = found ? *found : placeholder;
  chat.isMuted = subscription.isMuted;
  // Each page of the history meets the chat again: its colour mostly is that text already.
  if (!chat.colorString || chat.colorString->constData() != subscription.color.constData()) {
    chat.colorString = subscription.color;
  }
}

inline qsizetype topicIndex(const std::optional<QList<TopicEntity>>& topics, const QString& name) {
  if (!topics) return -1;
  for (qsizetype i = 0; i < topics->size(); ++i) {
    if (topics->at(i).topicName == name) return i;
  }
  return -1;
}

}  // namespace messenger_folding
