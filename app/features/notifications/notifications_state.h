#pragma once

#include "core/utils/ordered_id_set.h"
#include "domain/users/entities/user_entity.h"

#include <optional>

struct NotificationsState {
  // The signed-in user as the profile last published it.
  std::optional<UserEntity> user;
  // The chat ids of the muted entries of the messenger home's chat list.
  OrderedIdSet mutedChatsIds;

  struct Changes {
    std::optional<UserEntity> user{};
    std::optional<OrderedIdSet> mutedChatsIds{};
  };
  NotificationsState copyWith(Changes changes) const {
    NotificationsState next = *this;
    if (changes.user) next.user = std::move(changes.user);
    if (changes.mutedChatsIds) next.mutedChatsIds = std::move(*changes.mutedChatsIds);
    return next;
  }
};
