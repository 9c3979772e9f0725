#pragma once

#include "domain/users/entities/user_entity.h"

#include <QList>
#include <QString>

#include <variant>

// States never compare equal, so every emission reaches the views.

// Nothing requested yet.
struct ChannelMembersInfoInitial {
  friend bool operator==(const ChannelMembersInfoInitial&, const ChannelMembersInfoInitial&) { return false; }
};
// A member list is being loaded.
struct ChannelMembersInfoLoadingState {
  friend bool operator==(const ChannelMembersInfoLoadingState&, const ChannelMembersInfoLoadingState&) {
    return false;
  }
};
// The members in the server's order, with presence.
struct ChannelMembersLoadedState {
  QList<DmUserEntity> users;
  friend bool operator==(const ChannelMembersLoadedState&, const ChannelMembersLoadedState&) { return false; }
};
// The member list could not be loaded; the views offer a retry.
struct ChannelMembersInfoFailedState {
  QString message;
  friend bool operator==(const ChannelMembersInfoFailedState&, const ChannelMembersInfoFailedState&) {
    return false;
  }
};

using ChannelMembersInfoState = std::variant<ChannelMembersInfoInitial, ChannelMembersInfoLoadingState,
                                             ChannelMembersLoadedState, ChannelMembersInfoFailedState>;
