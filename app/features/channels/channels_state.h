/*
 * Holds the channel list and the unread messages as one value that is copied with changes.
 */
#pragma once

#include "domain/channels/entities/subscription_entity.h"
#include "domain/messages/entities/message_entity.h"

#include <QList>

#include <optional>

struct ChannelsState {
  QList<ChannelEntity> channels;
  QList<MessageEntity> unreadMessages;

  /* Without nextUnread the unread list is carried over; passing an empty list clears it. */
  ChannelsState copyWith(QList<ChannelEntity> nextChannels,
                         std::optional<QList<MessageEntity>> nextUnread = std::nullopt) const {
    ChannelsState next = *this;
    next.channels = std::move(nextChannels);
    if (nextUnread) next.unreadMessages = std::move(*nextUnread);
    return next;
  }
};
