/*
 * Declares the folder repository that joins a remote source with a local mirror. Its methods await
 * the server before they touch the mirror, and those that return folders return what the server
 * sent.
 */
#pragma once

#include "data/korvane/datasources/folder_local_data_source.h"
#include "data/korvane/datasources/folders_remote_data_source.h"
#include "domain/korvane/repositories/folder_repository.h"

#include <memory>

class FolderRepositoryImpl : public FolderRepository {
 public:
  FolderRepositoryImpl(std::shared_ptr<FolderLocalDataSource> local, std::shared_ptr<FoldersRemoteDataSource> remote)
      : local_(std::move(local)), remote_(std::move(remote)) {}

  QCoro::Task<QList<FolderEntity>> getFolders(qint64 organizationId) override;
  // Stored for the selected organization (-1 when none).
  QCoro::Task<FolderEntity> addFolder(CreateFolderEntity folder) override;
  QCoro::Task<FolderEntity> updateFolder(UpdateFolderEntity folder) override;
  // Needs no organization id, since the local row is removed by the folder's uuid alone.
  QCoro::Task<> deleteFolder(DeleteFolderEntity folder) override;

 private:
  std::shared_ptr<FolderLocalDataSource> local_;
  std::shared_ptr<FoldersRemoteDataSource> remote_;
};
