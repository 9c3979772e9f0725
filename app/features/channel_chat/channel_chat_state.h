#pragma once

#include "features/conversation/chat_common_state.h"
#include "core/utils/ordered_id_set.h"
#include "domain/channels/entities/stream_entity.h"
#include "domain/channels/entities/topic_entity.h"

#include <optional>

// The state of a whole channel or one of its topics. No value equality: every
// emitted state reaches the listeners.
struct ChannelChatState : ChatCommonState {
  std::optional<StreamEntity> channel;
  // The open topic; none when the whole channel is shown.
  std::optional<TopicEntity> topic;
  // The first page of the channel or topic is loading.
  bool isMessagesPending = false;
  // Subscriber ids in mention order: the latest writers first.
  OrderedIdSet channelMembers;

  struct Changes : ChatCommonState::Changes {
    Clear<StreamEntity> channel{};
    Clear<TopicEntity> topic{};
    Keep<bool> isMessagesPending{};
    Keep<OrderedIdSet> channelMembers{};
  };

  // Absent fields keep their values; channel, topic and the error fields are
  // cleared by an explicit nullopt; the message ids always follow the list's
  // ends; the read queue is the same set.
  ChannelChatState copyWith() const { return copyWith(Changes{}); }
  ChannelChatState copyWith(const Changes& c) const {
    ChannelChatState next = *this;
    if (c.channel) next.channel = *c.channel;
    if (c.topic) next.topic = *c.topic;
    if (c.isMessagesPending) next.isMessagesPending = *c.isMessagesPending;
    if (c.channelMembers) next.channelMembers = *c.channelMembers;
    next.applyCommon(c);
    return next;
  }
};
