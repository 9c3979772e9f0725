#pragma once

#include "domain/all_chats/entities/chat_entity.h"

#include <QList>
#include <QString>

#include <optional>

struct MessengerState {
  // The selected organization's chats, the latest activity first.
  QList<ChatEntity> chats;
  std::optional<ChatEntity> selectedChat;
  std::optional<QString> selectedTopic;
  std::optional<qint64> focusedMessageId;

  friend bool operator==(const MessengerState&, const MessengerState&) = default;
};
