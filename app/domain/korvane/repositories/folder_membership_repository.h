#pragma once

#include "domain/korvane/entities/folder_item_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

// Which folders a chat belongs to.
class FolderMembershipRepository {
 public:
  virtual ~FolderMembershipRepository() = default;

  // Puts the chat into exactly the listed folders (the built-in "all" folder is
  // never changed) and mirrors the result locally.
  virtual QCoro::Task<> setFoldersForChat(qint64 chatId, QStringList folderUuids) = 0;
  // Asks the server and rewrites the local rows with its answer.
  virtual QCoro::Task<QStringList> getFolderIdsForChat(qint64 chatId) = 0;
  virtual QCoro::Task<QList<FolderItemEntity>> getAllFoldersItems() = 0;
};
