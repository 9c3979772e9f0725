/*
 * Keeps a chat's folder membership on the server and mirrors the outcome locally. Both per-chat
 * operations list the user-made folders and then read the items of one folder after another, so
 * the number of requests grows with the number of folders. The local rows are written last: when a
 * request throws, the mirror stays as it was, while server changes already made remain.
 */
#include "data/korvane/repositories_impl/folder_membership_repository_impl.h"

#include "data/korvane/repositories_impl/selected_organization.h"

#include <algorithm>

namespace {

// The uuids of the folders the user made (not the built-in "all"), in server order.
QCoro::Task<QStringList> createdFolderUuids(std::shared_ptr<FoldersRemoteDataSource> folders) {
  const QList<FolderDto> all = co_await folders->getAll();
  QStringList uuids;
  for (const auto& folder : all) {
    if (folder.systemType != FolderSystemType::all) uuids.append(folder.uuid);
  }
  co_return uuids;
}

}  // namespace

QCoro::Task<> FolderMembershipRepositoryImpl::setFoldersForChat(qint64 chatId, QStringList folderUuids) {
  // Copies of the shared pointers keep the sources alive across the awaits, even if this
  // repository is destroyed meanwhile.
  auto items = items_;
  auto folders = folders_;
  auto local = local_;
  // Read before the first await, so that switching organization during the requests doesn't file
  // the rows under the new one.
  const qint64 organizationId = selectedOrganizationIdOrNone();

  const QStringList candidates = co_await createdFolderUuids(folders);
  // Take folders A, B and C on the server, the chat in A and B, and B and C wanted: A's item is
  // deleted, B is left alone, C gets an item, and memberOf ends as B, C. A wanted uuid that isn't
  // among the candidates gets neither an item nor a local row.
  QStringList memberOf;
  for (const QString& folderUuid : candidates) {
    const QList<FolderItemEntity> folderItems = co_await items->getFolderItems(folderUuid);
    const auto present = std::find_if(folderItems.begin(), folderItems.end(),
                                      [chatId](const FolderItemEntity& item) { return item.chatId == chatId; });
    const bool wanted = folderUuids.contains(folderUuid);
    if (wanted && present == folderItems.end()) {
      co_await items->createFolderItem(chatId, folderUuid);
    } else if (!wanted && present != folderItems.end()) {
      co_await items->deleteFolderItem(present->uuid, folderUuid);
    }
    if (wanted) memberOf.append(folderUuid);
  }
  co_await local->setChatFolders(chatId, memberOf, organizationId);
}

QCoro::Task<QStringList> FolderMembershipRepositoryImpl::getFolderIdsForChat(qint64 chatId) {
  auto items = items_;
  auto folders = folders_;
  auto local = local_;
  const qint64 organizationId = selectedOrganizationIdOrNone();

  // The server decides: local rows may be stale after a change on another device.
  const QStringList candidates = co_await createdFolderUuids(folders);
  QStringList memberOf;
  for (const QString& folderUuid : candidates) {
    const QList<FolderItemEntity> folderItems = co_await items->getFolderItems(folderUuid);
    const bool present = std::any_of(folderItems.begin(), folderItems.end(),
                                     [chatId](const FolderItemEntity& item) { return item.chatId == chatId; });
    if (present) memberOf.append(folderUuid);
  }
  // Done for an empty result too, so a chat that has left its last folder doesn't keep old rows.
  co_await local->setChatFolders(chatId, memberOf, organizationId);
  co_return memberOf;
}

QCoro::Task<QList<FolderItemEntity>> FolderMembershipRepositoryImpl::getAllFoldersItems() {
  auto items = items_;
  co_return co_await items->getAllFoldersItems();
}
