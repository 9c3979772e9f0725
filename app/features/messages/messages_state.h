#pragma once

#include "domain/messages/entities/message_entity.h"

#include <QList>

// The message actions keep nothing: their results reach the conversations as
// the server's events. No equality on purpose.
struct MessagesState {};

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
