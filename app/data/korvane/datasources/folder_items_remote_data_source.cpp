/*
 * Runs folder item calls on the client that the slot gives at the start of each call, and turns
 * the DTOs it gets back into entities. The client is held locally through the waits, so one call
 * stays on one client. Most methods here take the item uuid before the folder uuid while the API
 * client takes the folder first; both are QString, so a mix-up would compile.
 */
#include "data/korvane/datasources/folder_items_remote_data_source.h"

namespace {

QList<FolderItemEntity> toEntities(const QList<FolderItemDto>& items) {
  QList<FolderItemEntity> out;
  out.reserve(items.size());
  for (const auto& item : items) out.append(item.toEntity());
  return out;
}

// Fetches the folder's full item list and scans it, so a lookup costs one request whatever the
// outcome. It is a free function that receives its client, which lets ensureFolderItem use it
// without going back to the slot.
QCoro::Task<std::optional<FolderItemEntity>> findIn(std::shared_ptr<KorvaneApiClient> api, QString folderUuid,
                                                    qint64 chatId) {
  const QList<FolderItemDto> items = co_await api->getFolderItems(std::move(folderUuid));
  for (const auto& item : items) {
    if (item.chatId == chatId) co_return item.toEntity();
  }
  co_return std::nullopt;
}

}  // namespace

QCoro::Task<QList<FolderItemEntity>> FolderItemsRemoteDataSource::getFolderItems(QString folderUuid) {
  auto api = slot_.client();
  const QList<FolderItemDto> items = co_await api->getFolderItems(std::move(folderUuid));
  co_return toEntities(items);
}

QCoro::Task<QList<FolderItemEntity>> FolderItemsRemoteDataSource::getAllFoldersItems() {
  auto api = slot_.client();
  const QList<FolderItemDto> items = co_await api->getAllFoldersItems();
  co_return toEntities(items);
}

QCoro::Task<FolderItemEntity> FolderItemsRemoteDataSource::createFolderItem(qint64 chatId, QString folderUuid) {
  auto api = slot_.client();
  const CreateFolderItemRequest body{chatId, std::nullopt};
  const FolderItemDto item = co_await api->createFolderItem(std::move(folderUuid), body);
  co_return item.toEntity();
}

QCoro::Task<> FolderItemsRemoteDataSource::updateFolderItem(QString itemUuid, QString folderUuid, qint64 orderIndex) {
  auto api = slot_.client();
  // The order index is the sole value sent. The updated item in the answer is dropped, so callers
  // keep their own copy in step.
  const UpdateFolderItemRequest body{orderIndex};
  co_await api->updateFolderItem(std::move(folderUuid), std::move(itemUuid), body);
}

QCoro::Task<> FolderItemsRemoteDataSource::deleteFolderItem(QString itemUuid, QString folderUuid) {
  auto api = slot_.client();
  co_await api->deleteFolderItem(std::move(folderUuid), std::move(itemUuid));
}

QCoro::Task<std::optional<FolderItemEntity>> FolderItemsRemoteDataSource::findFolderItem(QString folderUuid,
                                                                                         qint64 chatId) {
  return findIn(slot_.client(), std::move(folderUuid), chatId);
}

QCoro::Task<FolderItemEntity> FolderItemsRemoteDataSource::ensureFolderItem(QString folderUuid, qint64 chatId) {
  // One client for both steps: `this` is not touched after the first wait.
  auto api = slot_.client();
  // folderUuid is copied here, not moved, because the create step below still needs it.
  const std::optional<FolderItemEntity> found = co_await findIn(api, folderUuid, chatId);
  // An existing item is returned as it is, with its current order index, and nothing is written.
  if (found) co_return *found;
  const CreateFolderItemRequest body{chatId, std::nullopt};
  const FolderItemDto created = co_await api->createFolderItem(std::move(folderUuid), body);
  co_return created.toEntity();
}

QCoro::Task<> FolderItemsRemoteDataSource::pinFolderItem(QString itemUuid, QString folderUuid) {
  auto api = slot_.client();
  // The arguments change places here: the folder uuid goes first.
  co_await api->pinFolderItem(std::move(folderUuid), std::move(itemUuid));
}

QCoro::Task<> FolderItemsRemoteDataSource::unpinFolderItem(QString itemUuid, QString folderUuid) {
  auto api = slot_.client();
  co_await api->unpinFolderItem(std::move(folderUuid), std::move(itemUuid));
}
