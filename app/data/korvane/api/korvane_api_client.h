#pragma once

#include "data/korvane/dto/folder_dto.h"
#include "data/korvane/dto/folder_item_dto.h"
#include "data/korvane/dto/korvane_service_dto.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class HttpClient;

// The maker's extension API (folders, folder items and pins, the service
// catalogue) on the main HTTP client, so its calls carry the organization's
// credentials. Paths are relative to the client's own base URL; ids from a
// server are percent-encoded as single path segments.
class KorvaneApiClient {
 public:
  // baseUrl: this API's own base, absolute or resolved against the main client's.
  KorvaneApiClient(std::shared_ptr<HttpClient> client, QString baseUrl);

  const QString& baseUrl() const { return baseUrl_; }

  QCoro::Task<QList<FolderDto>> getFolders();
  QCoro::Task<FolderDto> createFolder(CreateFolderDto body);
  QCoro::Task<FolderDto> updateFolder(QString folderUuid, UpdateFolderDto body);
  QCoro::Task<> deleteFolder(QString folderUuid);

  QCoro::Task<QList<FolderItemDto>> getFolderItems(QString folderUuid);
  QCoro::Task<FolderItemDto> createFolderItem(QString folderUuid, CreateFolderItemRequest body);
  QCoro::Task<FolderItemDto> updateFolderItem(QString folderUuid, QString itemUuid, UpdateFolderItemRequest body);
  QCoro::Task<> deleteFolderItem(QString folderUuid, QString itemUuid);
  QCoro::Task<> pinFolderItem(QString folderUuid, QString itemUuid);
  QCoro::Task<> unpinFolderItem(QString folderUuid, QString itemUuid);
  // The items of every folder.
  QCoro::Task<QList<FolderItemDto>> getAllFoldersItems();

  QCoro::Task<QList<KorvaneServiceDto>> getServices();
  QCoro::Task<KorvaneServiceDto> getServiceById(QString serviceId);

  // The base a request goes to: the main client's when `ownBaseUrl` is blank,
  // `ownBaseUrl` when it is absolute, else `ownBaseUrl` resolved against the main one.
  static QString combineBaseUrls(const QString& mainBaseUrl, const QString& ownBaseUrl);
  // An id as one path segment, every reserved character percent-encoded. An
  // empty id, "." or ".." would name another resource and throws std::invalid_argument.
  static QString pathSegment(const QString& id);

 private:
  std::shared_ptr<HttpClient> client_;
  QString baseUrl_;
};
