/*
 * Offers the folder, membership and pin operations as objects with one call() each, built on three
 * shared repositories. Most calls just forward and return the repository's task. The last two are
 * coroutines that combine membership calls: one reads the items of all folders and filters them by
 * folder, the other uses that result to rewrite the folder list of each member chat. Those two
 * hold their own share of the repository while they run; for the forwarding ones the repository
 * must be kept alive until the task ends.
 */
#pragma once

#include "domain/korvane/repositories/folder_membership_repository.h"
#include "domain/korvane/repositories/folder_repository.h"
#include "domain/korvane/repositories/pinned_chats_repository.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class GetFoldersUseCase {
 public:
  explicit GetFoldersUseCase(std::shared_ptr<FolderRepository> repository) : repository_(std::move(repository)) {}
  // More than a read: the repository also replaces the organization's local folders with the
  // answer.
  QCoro::Task<QList<FolderEntity>> call(qint64 organizationId) { return repository_->getFolders(organizationId); }

 private:
  std::shared_ptr<FolderRepository> repository_;
};

class AddFolderUseCase {
 public:
  explicit AddFolderUseCase(std::shared_ptr<FolderRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<FolderEntity> call(CreateFolderEntity folder) { return repository_->addFolder(std::move(folder)); }

 private:
  std::shared_ptr<FolderRepository> repository_;
};

class UpdateFolderUseCase {
 public:
  explicit UpdateFolderUseCase(std::shared_ptr<FolderRepository> repository) : repository_(std::move(repository)) {}
  // Title and colour are both sent, so fill the one that stays the same with its current value.
  QCoro::Task<FolderEntity> call(UpdateFolderEntity folder) { return repository_->updateFolder(std::move(folder)); }

 private:
  std::shared_ptr<FolderRepository> repository_;
};

class DeleteFolderUseCase {
 public:
  explicit DeleteFolderUseCase(std::shared_ptr<FolderRepository> repository) : repository_(std::move(repository)) {}
  // Separate from RemoveAllMembershipsForFolderUseCase; this call does not run it.
  QCoro::Task<> call(DeleteFolderEntity folder) { return repository_->deleteFolder(std::move(folder)); }

 private:
  std::shared_ptr<FolderRepository> repository_;
};

class SetFoldersForChatUseCase {
 public:
  explicit SetFoldersForChatUseCase(std::shared_ptr<FolderMembershipRepository> repository)
      : repository_(std::move(repository)) {}
  // The list is the complete wanted set, not an addition: passing [B] for a chat in A and B takes
  // it out of A.
  QCoro::Task<> call(qint64 chatId, QStringList folderUuids) {
    return repository_->setFoldersForChat(chatId, std::move(folderUuids));
  }

 private:
  std::shared_ptr<FolderMembershipRepository> repository_;
};

class GetFolderIdsForChatUseCase {
 public:
  explicit GetFolderIdsForChatUseCase(std::shared_ptr<FolderMembershipRepository> repository)
      : repository_(std::move(repository)) {}
  // Also rewrites the chat's local rows, so it is not free of side effects.
  QCoro::Task<QStringList> call(qint64 chatId) { return repository_->getFolderIdsForChat(chatId); }

 private:
  std::shared_ptr<FolderMembershipRepository> repository_;
};

class GetAllFoldersItemsUseCase {
 public:
  explicit GetAllFoldersItemsUseCase(std::shared_ptr<FolderMembershipRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<QList<FolderItemEntity>> call() { return repository_->getAllFoldersItems(); }

 private:
  std::shared_ptr<FolderMembershipRepository> repository_;
};

class GetPinnedChatsUseCase {
 public:
  explicit GetPinnedChatsUseCase(std::shared_ptr<PinnedChatsRepository> repository)
      : repository_(std::move(repository)) {}
  // The pins come in server order; a caller that shows them by orderIndex has to sort them.
  QCoro::Task<QList<PinnedChatEntity>> call(QString folderUuid) {
    return repository_->getPinnedChats(std::move(folderUuid));
  }

 private:
  std::shared_ptr<PinnedChatsRepository> repository_;
};

class PinChatUseCase {
 public:
  explicit PinChatUseCase(std::shared_ptr<PinnedChatsRepository> repository) : repository_(std::move(repository)) {}
  // May also make the chat a member of the folder, since a pin belongs to a folder item.
  QCoro::Task<> call(qint64 chatId, QString folderUuid) { return repository_->pinChat(chatId, std::move(folderUuid)); }

 private:
  std::shared_ptr<PinnedChatsRepository> repository_;
};

class UnpinChatUseCase {
 public:
  explicit UnpinChatUseCase(std::shared_ptr<PinnedChatsRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<> call(qint64 chatId, QString folderUuid) {
    return repository_->unpinChat(chatId, std::move(folderUuid));
  }

 private:
  std::shared_ptr<PinnedChatsRepository> repository_;
};

class UpdatePinnedChatOrderUseCase {
 public:
  explicit UpdatePinnedChatOrderUseCase(std::shared_ptr<PinnedChatsRepository> repository)
      : repository_(std::move(repository)) {}
  // itemUuid is the folder item's uuid, as in PinnedChatEntity::uuid, not a chat id; folderUuid
  // tells whose pins are read back afterwards.
  QCoro::Task<> call(QString itemUuid, QString folderUuid, qint64 orderIndex) {
    return repository_->updatePinnedChatOrder(std::move(itemUuid), std::move(folderUuid), orderIndex);
  }

 private:
  std::shared_ptr<PinnedChatsRepository> repository_;
};

// The chat ids of the folder's items.
class GetMembersForFolderUseCase {
 public:
  explicit GetMembersForFolderUseCase(std::shared_ptr<FolderMembershipRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<QList<qint64>> call(QString folderUuid) {
    // The copy lives in the coroutine frame, so the repository survives even if this use case is
    // destroyed while the task is suspended. Use it instead of repository_ after a co_await.
    auto repository = repository_;
    auto task = repository->getAllFoldersItems();
    // Fetches the items of all folders, so the cost grows with the total and not with the size of
    // this folder.
    const QList<FolderItemEntity> items = co_await std::move(task);
    QList<qint64> chatIds;
    for (const auto& item : items) {
      // With items (F, 7), (G, 8), (F, 9) and folder F the result is [7, 9]. Item order is kept,
      // repeats are not removed, and an unknown folder gives an empty list.
      if (item.folderUuid == folderUuid) chatIds.append(item.chatId);
    }
    co_return chatIds;
  }

 private:
  std::shared_ptr<FolderMembershipRepository> repository_;
};

// Takes every chat out of the folder; the chats keep their other folders.
class RemoveAllMembershipsForFolderUseCase {
 public:
  explicit RemoveAllMembershipsForFolderUseCase(std::shared_ptr<FolderMembershipRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<> call(QString folderUuid) {
    // Held in the frame for the same reason as in GetMembersForFolderUseCase; the loop below uses
    // it after several suspensions.
    auto repository = repository_;
    GetMembersForFolderUseCase members(repository);
    // Passes a copy of folderUuid, because the loop still needs it.
    auto membersTask = members.call(folderUuid);
    // The member list is complete before the first change, so rewriting memberships cannot disturb
    // the loop.
    const QList<qint64> chatIds = co_await std::move(membersTask);
    // Chats are handled one after another. A failure ends the loop and reaches the caller: earlier
    // chats have left the folder, later ones are still in it. Running it again picks up the
    // remaining members.
    for (qint64 chatId : chatIds) {
      auto foldersTask = repository->getFolderIdsForChat(chatId);
      // setFoldersForChat replaces the whole set, so the chat's current folders must be read
      // first; leaving any out would remove the chat from them too.
      QStringList folders = co_await std::move(foldersTask);
      // For folder F, [A, F, B] becomes [A, B], and [F] becomes an empty list. If F is already
      // missing, the list stays as it is.
      folders.removeAll(folderUuid);
      auto setTask = repository->setFoldersForChat(chatId, folders);
      // Awaited before the next chat starts, so at most one change is in progress.
      co_await std::move(setTask);
    }
  }

 private:
  std::shared_ptr<FolderMembershipRepository> repository_;
};
