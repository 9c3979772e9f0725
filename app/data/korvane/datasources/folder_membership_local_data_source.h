#pragma once

#include "data/korvane/dao/folder_item_dao.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>

// The local mirror of which folders each chat belongs to, per organization.
class FolderMembershipLocalDataSource {
 public:
  explicit FolderMembershipLocalDataSource(std::shared_ptr<FolderItemDao> dao) : dao_(std::move(dao)) {}

  // Replaces the chat's membership rows.
  QCoro::Task<> setChatFolders(qint64 chatId, QStringList folderUuids, qint64 organizationId) {
    return dao_->setChatFolders(chatId, std::move(folderUuids), organizationId);
  }
  QCoro::Task<QStringList> getFolderUuidsForChat(qint64 chatId, qint64 organizationId) {
    return dao_->getFolderUuidsForChat(chatId, organizationId);
  }

 private:
  std::shared_ptr<FolderItemDao> dao_;
};
