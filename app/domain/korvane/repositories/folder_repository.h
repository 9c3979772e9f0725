#pragma once

#include "domain/korvane/entities/folder_entity.h"
#include "domain/korvane/entities/folder_request_entities.h"

#include <QCoro/QCoroTask>
#include <QList>

// Chat folders: the extension API first, then the local mirror.
class FolderRepository {
 public:
  virtual ~FolderRepository() = default;

  // Replaces the organization's local folders with the server's; server order.
  virtual QCoro::Task<QList<FolderEntity>> getFolders(qint64 organizationId) = 0;
  virtual QCoro::Task<FolderEntity> addFolder(CreateFolderEntity folder) = 0;
  virtual QCoro::Task<FolderEntity> updateFolder(UpdateFolderEntity folder) = 0;
  // The local row goes only after the server deleted the folder.
  virtual QCoro::Task<> deleteFolder(DeleteFolderEntity folder) = 0;
};
