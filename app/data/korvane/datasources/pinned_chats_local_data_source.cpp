/*
 * Replaces a folder's stored pins in one transaction, by deleting the old rows and inserting the
 * given ones.
 */
#include "data/korvane/datasources/pinned_chats_local_data_source.h"

QCoro::Task<> PinnedChatsLocalDataSource::syncFolderPins(QString folderUuid, qint64 organizationId,
                                                         QList<PinnedChatEntity> pins) {
  const QString table = SqlConnection::quoteIdentifier(PinnedChatsDao::pinnedChats());
  // Captured by copy because this function returns the task without awaiting it, so its locals may
  // be gone while the callback is still needed.
  return dao_->attachedDatabase()->transaction([=](SqlConnection& c) {
    c.execute(QStringLiteral("DELETE FROM %1 WHERE folder_uuid = ? AND organization_id = ?").arg(table),
              {folderUuid, organizationId});
    for (const auto& pin : pins) {
      // The delete spares other folders and organizations, so a pin's uuid may still be in the
      // table; the upsert then takes that row over instead of failing on the key.
      c.insert(PinnedChatsCompanion::insert(pin.uuid, folderUuid, pin.chatId, organizationId, pin.orderIndex,
                                            std::optional<QDateTime>(pin.pinnedAt), pin.updatedAt),
               InsertMode::insertOnConflictUpdate);
    }
  });
}
