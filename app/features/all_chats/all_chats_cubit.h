/*
 * Declares a state holder with an empty state, whose constructor accepts the folder and
 * pinned-chat use cases but passes only a default state and the parent to its base.
 */
#pragma once

#include "core/state/cubit.h"

#include <memory>

// Forward declarations are enough here, since a shared_ptr parameter can be declared and released
// while its type is incomplete; files that include this header need no use-case headers for it.
class AddFolderUseCase;
class DeleteFolderUseCase;
class GetFolderIdsForChatUseCase;
class GetFoldersUseCase;
class GetMembersForFolderUseCase;
class GetPinnedChatsUseCase;
class PinChatUseCase;
class RemoveAllMembershipsForFolderUseCase;
class SetFoldersForChatUseCase;
class UnpinChatUseCase;
class UpdateFolderUseCase;
class UpdatePinnedChatOrderUseCase;

struct AllChatsState {};

// An app-wide holder without operations; it keeps none of what it is given.
class AllChatsCubit : public Cubit<AllChatsState> {
  Q_OBJECT

 public:
  AllChatsCubit(std::shared_ptr<AddFolderUseCase>, std::shared_ptr<GetFoldersUseCase>,
                std::shared_ptr<UpdateFolderUseCase>, std::shared_ptr<DeleteFolderUseCase>,
                std::shared_ptr<SetFoldersForChatUseCase>, std::shared_ptr<GetFolderIdsForChatUseCase>,
                std::shared_ptr<RemoveAllMembershipsForFolderUseCase>, std::shared_ptr<GetMembersForFolderUseCase>,
                std::shared_ptr<GetPinnedChatsUseCase>, std::shared_ptr<PinChatUseCase>,
                std::shared_ptr<UnpinChatUseCase>, std::shared_ptr<UpdatePinnedChatOrderUseCase>,
                QObject* parent = nullptr)
      : Cubit<AllChatsState>(AllChatsState{}, parent) {}
};
