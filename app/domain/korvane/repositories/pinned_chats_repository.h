#pragma once

#include "domain/korvane/entities/pinned_chat_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// Pinned chats per folder. Every change ends by reading the folder's pins back
// from the server into the local mirror.
class PinnedChatsRepository {
 public:
  virtual ~PinnedChatsRepository() = default;

  // The folder's pins in server order (not sorted).
  virtual QCoro::Task<QList<PinnedChatEntity>> getPinnedChats(QString folderUuid) = 0;
  // Adds the chat to the folder first when it is not there.
  virtual QCoro::Task<> pinChat(qint64 chatId, QString folderUuid) = 0;
  // Sends nothing when the chat is not in the folder.
  virtual QCoro::Task<> unpinChat(qint64 chatId, QString folderUuid) = 0;
  virtual QCoro::Task<> updatePinnedChatOrder(QString itemUuid, QString folderUuid, qint64 orderIndex) = 0;
};
