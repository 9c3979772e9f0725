/*
 * Sends folder reads and writes to the extension API. The slot is asked for a client at the start
 * of each call, so a call goes to the base URL that is current at that moment.
 */
#include "data/korvane/datasources/folders_remote_data_source.h"

QCoro::Task<QList<FolderDto>> FoldersRemoteDataSource::getAll() {
  // This copy of the pointer keeps the client alive through the await, even if the slot replaces
  // its own meanwhile.
  auto api = slot_.client();
  co_return co_await api->getFolders();
}

QCoro::Task<FolderDto> FoldersRemoteDataSource::add(CreateFolderDto folder) {
  auto api = slot_.client();
  co_return co_await api->createFolder(std::move(folder));
}

QCoro::Task<FolderEntity> FoldersRemoteDataSource::update(QString folderUuid, UpdateFolderDto folder) {
  auto api = slot_.client();
  const FolderDto updated = co_await api->updateFolder(std::move(folderUuid), std::move(folder));
  co_return updated.toEntity();
}

QCoro::Task<> FoldersRemoteDataSource::remove(QString folderUuid) {
  auto api = slot_.client();
  co_await api->deleteFolder(std::move(folderUuid));
}
