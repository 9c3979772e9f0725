#pragma once

#include "data/korvane/datasources/korvane_client_slot.h"
#include "domain/korvane/entities/folder_item_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// Folder items (the chats of a folder and their pins) on the extension API of
// the current organization.
class FolderItemsRemoteDataSource {
 public:
  QCoro::Task<QList<FolderItemEntity>> getFolderItems(QString folderUuid);
  QCoro::Task<QList<FolderItemEntity>> getAllFoldersItems();
  // Created with no order index.
  QCoro::Task<FolderItemEntity> createFolderItem(qint64 chatId, QString folderUuid);
  QCoro::Task<> updateFolderItem(QString itemUuid, QString folderUuid, qint64 orderIndex);
  QCoro::Task<> deleteFolderItem(QString itemUuid, QString folderUuid);
  // The folder's first item of that chat; nullopt when it has none. A failed
  // read of the folder still throws.
  QCoro::Task<std::optional<FolderItemEntity>> findFolderItem(QString folderUuid, qint64 chatId);
  // The chat's item in the folder, created when there is none.
  QCoro::Task<FolderItemEntity> ensureFolderItem(QString folderUuid, qint64 chatId);
  QCoro::Task<> pinFolderItem(QString itemUuid, QString folderUuid);
  QCoro::Task<> unpinFolderItem(QString itemUuid, QString folderUuid);

 private:
  KorvaneClientSlot slot_;
};
