#pragma once

#include "domain/messages/entities/message_entity.h"

#include <QList>

// Messages kept from the live events of the older event hub. No equality on
// purpose: every emitted state reaches the listeners.
struct MessagesState {
  QList<MessageEntity> messages;

  MessagesState copyWith(std::optional<QList<MessageEntity>> next = std::nullopt) const {
    return MessagesState{next ? std::move(*next) : messages};
  }
};

// The selection of the message list; outside select mode, the messages that
// the next sent message forwards. No equality on purpose.
struct MessagesSelectState {
  QList<MessageEntity> selectedMessages;
  bool isSelectMode = false;

  // An absent list keeps the current one.
  MessagesSelectState copyWith(bool selectMode, std::optional<QList<MessageEntity>> messages = std::nullopt) const {
    return MessagesSelectState{messages ? std::move(*messages) : selectedMessages, selectMode};
  }
};
