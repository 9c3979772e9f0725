#pragma once

#include "domain/messages/entities/recipient_entity.h"

#include <QList>

// A group direct conversation (three or more participants) of the direct-messages list.
struct GroupChatEntity {
  qint64 groupId = 0;               // from the participants' ids (GroupChatUtils)
  QList<RecipientEntity> members;   // ordered by full name
  qint64 unreadCount = 0;

  friend bool operator==(const GroupChatEntity&, const GroupChatEntity&) = default;
};
