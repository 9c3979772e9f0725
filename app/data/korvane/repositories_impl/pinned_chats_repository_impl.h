#pragma once

#include "data/korvane/datasources/folder_items_remote_data_source.h"
#include "data/korvane/datasources/pinned_chats_local_data_source.h"
#include "domain/korvane/repositories/pinned_chats_repository.h"

#include <memory>

// Pins are folder items with a pin time; each operation mirrors the folder's
// pins for the organization that was selected when it started (-1 when none).
class PinnedChatsRepositoryImpl : public PinnedChatsRepository {
 public:
  PinnedChatsRepositoryImpl(std::shared_ptr<FolderItemsRemoteDataSource> items,
                            std::shared_ptr<PinnedChatsLocalDataSource> local)
      : items_(std::move(items)), local_(std::move(local)) {}

  QCoro::Task<QList<PinnedChatEntity>> getPinnedChats(QString folderUuid) override;
  QCoro::Task<> pinChat(qint64 chatId, QString folderUuid) override;
  QCoro::Task<> unpinChat(qint64 chatId, QString folderUuid) override;
  QCoro::Task<> updatePinnedChatOrder(QString itemUuid, QString folderUuid, qint64 orderIndex) override;

 private:
  std::shared_ptr<FolderItemsRemoteDataSource> items_;
  std::shared_ptr<PinnedChatsLocalDataSource> local_;
};
