#pragma once

// Statements on the "folder_items" table (which chats are in which folder).

#include "data/database/app_database.h"
#include "data/korvane/tables/folder_items_table.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>

class FolderItemDao {
public:
  explicit FolderItemDao(std::shared_ptr<AppDatabase> db);

  // Replaces, in one transaction, the chat's memberships in that organization
  // with one row per folder uuid; an empty list only removes them.
  QCoro::Task<> setChatFolders(qint64 chatId, QStringList folderUuids, qint64 organizationId);
  QCoro::Task<QStringList> getFolderUuidsForChat(qint64 chatId, qint64 organizationId);

private:
  std::shared_ptr<AppDatabase> db_;
};
