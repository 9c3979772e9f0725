/*
 * Stores which folders a chat belongs to and reads that back, always for one pair of chat and
 * organization. Writing replaces the whole set, so callers pass the full list of folders, not a
 * change to it.
 */
#include "data/korvane/dao/folder_item_dao.h"

FolderItemDao::FolderItemDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QCoro::Task<> FolderItemDao::setChatFolders(qint64 chatId, QStringList folderUuids, qint64 organizationId) {
  return db_->transaction([=](SqlConnection& c) {
    c.execute(QStringLiteral("DELETE FROM folder_items WHERE chat_id = ? AND organization_id = ?"),
              {chatId, organizationId});
    for (const QString& folderUuid : folderUuids) {
      // Derived from the pair, so folder "f1" and chat 42 always give "f1_42". A folder listed
      // twice repeats the uuid, which the insert mode turns into an update.
      const QString uuid = folderUuid + QLatin1Char('_') + QString::number(chatId);
      c.insert(FolderItemsCompanion::insert(uuid, folderUuid, organizationId, chatId),
               InsertMode::insertOnConflictUpdate);
    }
  });
}

// The query sets no order, so callers must not rely on one. A chat in no folder gives an empty
// list.
QCoro::Task<QStringList> FolderItemDao::getFolderUuidsForChat(qint64 chatId, qint64 organizationId) {
  const SqlParams params{chatId, organizationId};
  const QString sql = QStringLiteral("SELECT folder_uuid FROM folder_items WHERE chat_id = ? AND organization_id = ?");
  auto task = db_->select(sql, params, [](const SqlRow& row) { return row.text(0); });
  const QList<QString> uuids = co_await std::move(task);
  co_return QStringList(uuids);
}
