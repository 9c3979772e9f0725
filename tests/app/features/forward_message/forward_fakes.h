/*
 * Builds messenger states by hand for the forwarding tests: chats and folders come from two small
 * builders, and a messenger with no real dependencies hands the finished state to its listeners.
 */
#pragma once

// A messenger holder whose state a test sets, and chats and folders to fill it.

#include "features/messenger/messenger_cubit.h"

#include <memory>

namespace forward_testing {

class SettableMessenger : public MessengerCubit {
 public:
  SettableMessenger()
      : MessengerCubit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
  void set(MessengerState next) { emitState(std::move(next)); }
  int unselected = 0;
};

inline ChatEntity chat(qint64 id, const QString& title, ChatType type = ChatType::direct) {
  ChatEntity c;
  c.chatId = id;
  c.type = type;
  c.displayTitle = title;
  // A channel gets an id apart from its chat id, so chat 2 has channel 1002 and no users; another
  // type gets users 1 and the chat's own id.
  if (type == ChatType::channel) c.channelId = id + 1000;
  else c.userIds = QList<qint64>{1, id};
  return c;
}

inline FolderEntity folder(const QString& title, QList<qint64> members,
                           FolderSystemType type = FolderSystemType::created) {
  FolderEntity f;
  f.uuid = title;
  f.title = title;
  f.systemType = type;
  for (qint64 id : members) f.folderItems.insert(id);
  return f;
}

}  // namespace forward_testing
