/*
 * Applies folder changes on the server first and in the local mirror second, so a failed request
 * leaves the local rows untouched. The rows written come from the server's answer, not from the
 * caller's input. Methods copy the source pointers before awaiting, so they don't depend on the
 * repository outliving the requests.
 */
#include "data/korvane/repositories_impl/folder_repository_impl.h"

#include "data/korvane/repositories_impl/selected_organization.h"

QCoro::Task<QList<FolderEntity>> FolderRepositoryImpl::getFolders(qint64 organizationId) {
  auto local = local_;
  auto remote = remote_;
  // The remote source answers for the current base URL, so organizationId must be the organization
  // that URL belongs to.
  const QList<FolderDto> dtos = co_await remote->getAll();
  QList<FolderEntity> folders;
  folders.reserve(dtos.size());
  for (const auto& dto : dtos) folders.append(dto.toEntity());
  co_await local->replaceAll(folders, organizationId);
  co_return folders;
}

QCoro::Task<FolderEntity> FolderRepositoryImpl::addFolder(CreateFolderEntity folder) {
  auto local = local_;
  auto remote = remote_;
  const qint64 organizationId = selectedOrganizationIdOrNone();
  // unreadMessages isn't set, so a new folder is sent with an empty list.
  CreateFolderDto body;
  body.title = folder.title;
  body.backgroundColorValue = argbValue(folder.color);
  body.systemType = folder.systemType;
  const FolderDto created = co_await remote->add(std::move(body));
  FolderEntity entity = created.toEntity();
  co_await local->add(entity, organizationId);
  co_return entity;
}

QCoro::Task<FolderEntity> FolderRepositoryImpl::updateFolder(UpdateFolderEntity folder) {
  auto local = local_;
  auto remote = remote_;
  const qint64 organizationId = selectedOrganizationIdOrNone();
  const UpdateFolderDto body{folder.title, argbValue(folder.color)};
  FolderEntity updated = co_await remote->update(folder.uuid, body);
  // add replaces the row with the same uuid, so it serves for updates as well.
  co_await local->add(updated, organizationId);
  co_return updated;
}

QCoro::Task<> FolderRepositoryImpl::deleteFolder(DeleteFolderEntity folder) {
  auto local = local_;
  auto remote = remote_;
  co_await remote->remove(folder.uuid);
  co_await local->remove(folder.uuid);
}
