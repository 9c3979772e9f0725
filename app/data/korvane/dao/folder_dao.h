#pragma once

// Statements on the "folders" table.

#include "core/utils/ordered_id_set.h"
#include "data/database/app_database.h"
#include "data/korvane/tables/folders_table.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class FolderDao {
public:
  explicit FolderDao(std::shared_ptr<AppDatabase> db);

  // Writes all six columns, replacing a row with the same uuid; returns the row id.
  QCoro::Task<qint64> insertFolder(qint64 backgroundColorValue, qint64 organizationId, QString systemType,
                                   QString title, OrderedIdSet unreadMessages, QString uuid);
  QCoro::Task<> deleteByOrganization(qint64 organizationId);
  // One folder row's values besides the organization.
  struct FolderValues {
    qint64 backgroundColorValue = 0;
    QString systemType;
    QString title;
    OrderedIdSet unreadMessages;
    QString uuid;
  };
  // Drops the organization's rows and writes the given ones, in one transaction.
  QCoro::Task<> replaceByOrganization(qint64 organizationId, QList<FolderValues> folders);
  QCoro::Task<> deleteByUuid(QString uuid);

private:
  std::shared_ptr<AppDatabase> db_;
};
