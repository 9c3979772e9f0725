#pragma once

#include "features/conversation/chat_common_state.h"
#include "core/utils/ordered_id_set.h"
#include "domain/users/entities/user_entity.h"

#include <QList>

#include <optional>

// The state of a direct, group or self conversation. No value equality: every
// emitted state reaches the listeners.
struct ChatState : ChatCommonState {
  // The conversation's user ids as the view gave them (own id included where given).
  std::optional<OrderedIdSet> memberIds;
  // The member typing now.
  std::optional<qint64> typingId;
  // The other user of a one-to-one chat, or the own user in the self chat.
  std::optional<DmUserEntity> userEntity;
  // The users of a group chat, own user included.
  std::optional<QList<DmUserEntity>> groupUsers;

  struct Changes : ChatCommonState::Changes {
    Keep<OrderedIdSet> memberIds{};
    Clear<qint64> typingId{};
    Clear<DmUserEntity> userEntity{};
    Clear<QList<DmUserEntity>> groupUsers{};
  };

  // Absent fields keep their values; typingId, userEntity, groupUsers and the
  // error fields are cleared by an explicit nullopt; the message ids always
  // follow the list's ends; the read queue is the same set.
  ChatState copyWith() const { return copyWith(Changes{}); }
  ChatState copyWith(const Changes& c) const {
    ChatState next = *this;
    if (c.memberIds) next.memberIds = *c.memberIds;
    if (c.typingId) next.typingId = *c.typingId;
    if (c.userEntity) next.userEntity = *c.userEntity;
    if (c.groupUsers) next.groupUsers = *c.groupUsers;
    next.applyCommon(c);
    return next;
  }
};
