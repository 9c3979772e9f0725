#pragma once

#include "data/korvane/dao/pinned_chats_dao.h"
#include "domain/korvane/entities/pinned_chat_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

// The local mirror of the pinned chats of each folder, per organization.
class PinnedChatsLocalDataSource {
 public:
  explicit PinnedChatsLocalDataSource(std::shared_ptr<PinnedChatsDao> dao) : dao_(std::move(dao)) {}

  // Makes the folder's rows of that organization exactly `pins`; a row whose key
  // (the folder item's uuid) exists elsewhere is updated in place. One transaction.
  QCoro::Task<> syncFolderPins(QString folderUuid, qint64 organizationId, QList<PinnedChatEntity> pins);

 private:
  std::shared_ptr<PinnedChatsDao> dao_;
};
