#pragma once

#include "data/korvane/dao/folder_dao.h"
#include "domain/korvane/entities/folder_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

// The local mirror of the folders, per organization.
class FolderLocalDataSource {
 public:
  explicit FolderLocalDataSource(std::shared_ptr<FolderDao> dao) : dao_(std::move(dao)) {}

  // Writes the folder's row, replacing one with the same uuid.
  QCoro::Task<> add(FolderEntity folder, qint64 organizationId);
  // Drops the organization's folder rows, then adds the given ones in order; all or nothing.
  QCoro::Task<> replaceAll(QList<FolderEntity> folders, qint64 organizationId);
  QCoro::Task<> remove(QString folderUuid);

 private:
  std::shared_ptr<FolderDao> dao_;
};
