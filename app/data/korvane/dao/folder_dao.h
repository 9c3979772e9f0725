#pragma once

// Statements on the "folders" table.

#include "core/utils/ordered_id_set.h"
#include "data/database/app_database.h"
#include "data/korvane/tables/folders_table.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class FolderDao {
public:
  explicit FolderDao(std::shared_ptr<AppDatabase> db);

  // Writes all six columns, replacing a row with the same uuid; returns the row id.
  QCoro::Task<qint64> insertFolder(qint64 backgroundColorValue, qint64 organizationId, QString systemType,
                                   QString title, OrderedIdSet unreadMessages, QString uuid);
  QCoro::Task<> deleteByOrganization(qint64 organizationId);
  QCoro::Task<> deleteByUuid(QString uuid);

private:
  std::shared_ptr<AppDatabase> db_;
};
