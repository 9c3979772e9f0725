#pragma once

#include "domain/users/entities/user_entity.h"

#include <optional>

// No equality on purpose: every emitted state reaches the listeners, also one
// that carries the same user.
struct ProfileState {
  // The signed-in user of the selected organization, with its status.
  std::optional<UserEntity> user;

  ProfileState copyWith(UserEntity nextUser) const {
    ProfileState next = *this;
    next.user = std::move(nextUser);
    return next;
  }
};
