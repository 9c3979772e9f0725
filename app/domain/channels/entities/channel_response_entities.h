/*
 * Plain results of channel calls: three build on ResponseEntity, while CreateChannelResponseEntity
 * stands alone with just an id.
 */
#pragma once

#include "domain/channels/entities/stream_entity.h"
#include "domain/common/entities/response_entity.h"

#include <QList>

struct UpdateSubscriptionResponseEntity : ResponseEntity {};

struct ChannelByIdResponseEntity : ResponseEntity {
  StreamEntity stream;
};

struct ChannelMembersResponseEntity : ResponseEntity {
  QList<qint64> subscribers;  // user ids
};

struct CreateChannelResponseEntity {
  qint64 id = 0;  // the new channel's id
};
