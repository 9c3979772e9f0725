/*
 * Writes and deletes folder rows through the shared database. Single statements go through run()
 * or execute(), while replacing an organization's folders is one unit of work in a transaction.
 * Values are moved or copied into the work, so it does not depend on the caller's variables.
 */
#include "data/korvane/dao/folder_dao.h"

FolderDao::FolderDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QCoro::Task<qint64> FolderDao::insertFolder(qint64 backgroundColorValue, qint64 organizationId, QString systemType,
                                            QString title, OrderedIdSet unreadMessages, QString uuid) {
  // The order differs from this method's own parameters: uuid, title, then system type. All three
  // are QString, so a swap would still compile.
  auto row = FoldersCompanion::insert(std::move(uuid), std::move(title), std::move(systemType), organizationId,
                                      std::optional<qint64>(backgroundColorValue), std::move(unreadMessages));
  return db_->run([row = std::move(row)](SqlConnection& c) { return c.insert(row, InsertMode::insertOrReplace); });
}

// GCC 12 mishandles class-type temporaries beside a co_await: the statement,
// its parameters and the task are named first.
QCoro::Task<> FolderDao::deleteByOrganization(qint64 organizationId) {
  const SqlParams params{organizationId};
  const QString sql = QStringLiteral("DELETE FROM folders WHERE organization_id = ?");
  auto task = db_->execute(sql, params);
  co_await std::move(task);
}

QCoro::Task<> FolderDao::replaceByOrganization(qint64 organizationId, QList<FolderValues> folders) {
  // Named: GCC 12 may destroy a temporary of a co_await expression twice.
  auto work = [organizationId, folders = std::move(folders)](SqlConnection& c) {
    // Deleting first removes folders that are absent from the new list. An empty list therefore
    // just clears the organization.
    c.execute(QStringLiteral("DELETE FROM folders WHERE organization_id = ?"), SqlParams{organizationId});
    for (const FolderValues& f : folders) {
      c.insert(FoldersCompanion::insert(f.uuid, f.title, f.systemType, organizationId,
                                        std::optional<qint64>(f.backgroundColorValue), f.unreadMessages),
               InsertMode::insertOrReplace);
    }
  };
  auto replacing = db_->transaction(std::move(work));
  co_await std::move(replacing);
}

// Matches on the uuid alone, whichever organization the row belongs to.
QCoro::Task<> FolderDao::deleteByUuid(QString uuid) {
  const SqlParams params{uuid};
  const QString sql = QStringLiteral("DELETE FROM folders WHERE uuid = ?");
  auto task = db_->execute(sql, params);
  co_await std::move(task);
}
