#pragma once

#include "domain/messages/entities/message_entity.h"

#include <QList>

#include <optional>

// One activity list (starred, mentions, reactions): the loaded messages and
// where the next older page starts.
struct ActivityListState {
  // Oldest first.
  QList<MessageEntity> messages;
  // The oldest loaded message: the anchor of the next older page.
  std::optional<qint64> lastMessageId;
  bool isLoadingMore = false;
  // The server reported the oldest matching message.
  bool isAllLoaded = false;

  struct Changes {
    std::optional<QList<MessageEntity>> messages{};
    std::optional<qint64> lastMessageId{};
    std::optional<bool> isLoadingMore{};
    std::optional<bool> isAllLoaded{};
  };
  // A field left out keeps its value.
  ActivityListState copyWith(const Changes& c) const {
    ActivityListState next = *this;
    if (c.messages) next.messages = *c.messages;
    if (c.lastMessageId) next.lastMessageId = c.lastMessageId;
    if (c.isLoadingMore) next.isLoadingMore = *c.isLoadingMore;
    if (c.isAllLoaded) next.isAllLoaded = *c.isAllLoaded;
    return next;
  }

  friend bool operator==(const ActivityListState&, const ActivityListState&) = default;
};

using StarredState = ActivityListState;
using MentionsState = ActivityListState;
using ReactionsState = ActivityListState;
