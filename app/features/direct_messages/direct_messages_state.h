#pragma once

#include "domain/messages/entities/message_entity.h"
#include "domain/users/entities/user_entity.h"

#include <QList>
#include <QString>

#include <optional>

// The people of the create-chat pickers. No equality on purpose: the users
// compare by id, so every emitted state reaches the listeners.
struct DirectMessagesState {
  // Every user the server lists, in display order.
  QList<DmUserEntity> users;
  // What the dialogs show: `users`, or the result of the last search.
  QList<DmUserEntity> filteredUsers;
  bool isUsersPending = false;
  // The direct messages of the last load, oldest first.
  QList<MessageEntity> allMessages;
  // Set when the users could not be loaded; the pickers offer a retry.
  std::optional<QString> usersError;
};
