/*
 * Pins, unpins and reorders chats by changing folder items on the server. After a change, the
 * folder is read again through readPins and the local pins are rebuilt from that answer, so the
 * mirror shows what the server reports rather than an assumed effect. Reading the pins takes the
 * same path without a change before it.
 */
#include "data/korvane/repositories_impl/pinned_chats_repository_impl.h"

#include "data/korvane/repositories_impl/selected_organization.h"

namespace {

// Reads the folder's pins (items with a pin time, server order) and mirrors them.
QCoro::Task<QList<PinnedChatEntity>> readPins(std::shared_ptr<FolderItemsRemoteDataSource> items,
                                              std::shared_ptr<PinnedChatsLocalDataSource> local, QString folderUuid,
                                              qint64 organizationId) {
  const QList<FolderItemEntity> folderItems = co_await items->getFolderItems(folderUuid);
  QList<PinnedChatEntity> pins;
  for (const auto& item : folderItems) {
    // An item without a pin time is a plain member of the folder. Of three items where the first
    // and third have one, those two are kept, in that order.
    if (!item.pinnedAt) continue;
    pins.append(PinnedChatEntity{item.uuid, item.chatId, item.orderIndex, *item.pinnedAt, item.updatedAt});
  }
  // Synced even when empty, so the local rows go away once the last pin is gone.
  co_await local->syncFolderPins(folderUuid, organizationId, pins);
  co_return pins;
}

}  // namespace

QCoro::Task<QList<PinnedChatEntity>> PinnedChatsRepositoryImpl::getPinnedChats(QString folderUuid) {
  // The pointers are copied into readPins's parameters, so the read doesn't need this repository
  // to stay alive.
  return readPins(items_, local_, std::move(folderUuid), selectedOrganizationIdOrNone());
}

QCoro::Task<> PinnedChatsRepositoryImpl::pinChat(qint64 chatId, QString folderUuid) {
  auto items = items_;
  auto local = local_;
  // Fixed before the first await, so the refresh at the end is filed under the organization the
  // operation started with.
  const qint64 organizationId = selectedOrganizationIdOrNone();
  // Pinning works on the folder item, not on the chat, so the item's uuid is needed first.
  const FolderItemEntity item = co_await items->ensureFolderItem(folderUuid, chatId);
  co_await items->pinFolderItem(item.uuid, folderUuid);
  co_await readPins(items, local, folderUuid, organizationId);
}

QCoro::Task<> PinnedChatsRepositoryImpl::unpinChat(qint64 chatId, QString folderUuid) {
  auto items = items_;
  auto local = local_;
  const qint64 organizationId = selectedOrganizationIdOrNone();
  const std::optional<FolderItemEntity> item = co_await items->findFolderItem(folderUuid, chatId);
  // A chat with no item in the folder has nothing to unpin; neither the server nor the mirror is
  // touched.
  if (!item) co_return;
  co_await items->unpinFolderItem(item->uuid, folderUuid);
  co_await readPins(items, local, folderUuid, organizationId);
}

QCoro::Task<> PinnedChatsRepositoryImpl::updatePinnedChatOrder(QString itemUuid, QString folderUuid,
                                                               qint64 orderIndex) {
  auto items = items_;
  auto local = local_;
  const qint64 organizationId = selectedOrganizationIdOrNone();
  // folderUuid is copied rather than moved because the refresh below still needs it.
  co_await items->updateFolderItem(std::move(itemUuid), folderUuid, orderIndex);
  co_await readPins(items, local, folderUuid, organizationId);
}
