#pragma once

#include "data/korvane/datasources/folder_items_remote_data_source.h"
#include "data/korvane/datasources/folder_membership_local_data_source.h"
#include "data/korvane/datasources/folders_remote_data_source.h"
#include "domain/korvane/repositories/folder_membership_repository.h"

#include <memory>

class FolderMembershipRepositoryImpl : public FolderMembershipRepository {
 public:
  FolderMembershipRepositoryImpl(std::shared_ptr<FolderItemsRemoteDataSource> items,
                                 std::shared_ptr<FoldersRemoteDataSource> folders,
                                 std::shared_ptr<FolderMembershipLocalDataSource> local)
      : items_(std::move(items)), folders_(std::move(folders)), local_(std::move(local)) {}

  // Folder by folder in server order: adds the chat where it is wanted and
  // missing, removes its first item where it is present and not wanted. When all
  // folders are done, the local membership becomes the wanted folders.
  QCoro::Task<> setFoldersForChat(qint64 chatId, QStringList folderUuids) override;
  QCoro::Task<QStringList> getFolderIdsForChat(qint64 chatId) override;
  QCoro::Task<QList<FolderItemEntity>> getAllFoldersItems() override;

 private:
  std::shared_ptr<FolderItemsRemoteDataSource> items_;
  std::shared_ptr<FoldersRemoteDataSource> folders_;
  std::shared_ptr<FolderMembershipLocalDataSource> local_;
};
