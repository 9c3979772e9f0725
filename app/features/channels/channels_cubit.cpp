/*
 * Applies live message, read-flag, deletion and mute events to the channel list held in the state.
 * The constructor connects the hub's streams to their handlers, and close breaks those connections
 * before the base class closes. A handler copies what it needs out of the state, edits the copy
 * and emits it as a new state, so the lists in the state are never changed in place.
 */
#include "features/channels/channels_cubit.h"

#include "services/real_time/real_time_service.h"

#include <QSet>

#include <algorithm>

ChannelsCubit::ChannelsCubit(std::shared_ptr<RealTimeService> realTimeService, QObject* parent)
    : Cubit<ChannelsState>(ChannelsState{}, parent), realTimeService_(std::move(realTimeService)) {
  // Without a service the stored connections stay empty; disconnecting an empty connection does
  // nothing, so close works either way.
  if (!realTimeService_) return;
  auto* hub = realTimeService_.get();
  messagesEventsSubscription_ = connect(hub, &RealTimeService::messageEventsStream, this,
                                        [this](std::shared_ptr<const MessageEventEntity> event) { onMessageEvents(event); });
  messageFlagsSubscription_ = connect(hub, &RealTimeService::messageFlagsEventsStream, this,
                                      [this](std::shared_ptr<const UpdateMessageFlagsEventEntity> event) { onMessageFlagsEvents(event); });
  deleteMessageEventsSubscription_ = connect(hub, &RealTimeService::deleteMessageEventsStream, this,
                                             [this](std::shared_ptr<const DeleteMessageEventEntity> event) { onDeleteMessageEvents(event); });
  subscriptionEventsSubscription_ = connect(hub, &RealTimeService::subscriptionEventsStream, this,
                                            [this](std::shared_ptr<const SubscriptionEventEntity> event) { onSubscriptionEvents(event); });
}

void ChannelsCubit::close() {
  disconnect(messagesEventsSubscription_);
  disconnect(messageFlagsSubscription_);
  disconnect(deleteMessageEventsSubscription_);
  disconnect(subscriptionEventsSubscription_);
  Cubit<ChannelsState>::close();
}

void ChannelsCubit::onMessageEvents(const std::shared_ptr<const MessageEventEntity>& event) {
  QList<ChannelEntity> channels = state().channels;
  QList<MessageEntity> unread = state().unreadMessages;
  const MessageEntity& message = event->message;
  if (message.type == MessageType::stream && message.isUnread()) {
    // The message joins the unread list even when its channel is not listed; its id is added to a
    // channel and a topic only where they are found.
    unread.append(message);
    for (auto& channel : channels) {
      if (!message.streamId || channel.streamId != *message.streamId) continue;
      channel.unreadMessages.insert(message.id);
      for (auto& topic : channel.topics) {
        if (topic.topicName == message.subject) {
          topic.unreadMessages.insert(message.id);
          break;
        }
      }
      break;
    }
  }
  emitState(state().copyWith(std::move(channels), std::move(unread)));
}

void ChannelsCubit::onMessageFlagsEvents(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  // Only messages becoming read matter here; other flags, and the removal of a flag, leave the
  // state untouched.
  if (event->op != UpdateMessageFlagsOp::add || event->flag != MessageFlag::read) return;
  const QSet<qint64> ids(event->messages.cbegin(), event->messages.cend());
  QList<MessageEntity> unread = state().unreadMessages;
  unread.removeIf([&](const MessageEntity& message) { return ids.contains(message.id); });
  QList<ChannelEntity> channels = state().channels;
  // Matching goes by message id alone, so every channel and topic is gone through: one holding 5,
  // 6 and 8 keeps 5 once 6 and 8 are read.
  for (auto& channel : channels) {
    channel.unreadMessages.removeAll(ids);
    for (auto& topic : channel.topics) topic.unreadMessages.removeAll(ids);
  }
  emitState(state().copyWith(std::move(channels), std::move(unread)));
}

void ChannelsCubit::onDeleteMessageEvents(const std::shared_ptr<const DeleteMessageEventEntity>& event) {
  if (!event->streamId) return;
  QList<ChannelEntity> channels = state().channels;
  for (auto& channel : channels) {
    if (channel.streamId != *event->streamId) continue;
    channel.unreadMessages.remove(event->messageId);
    if (event->topic) {
      for (auto& topic : channel.topics) {
        if (topic.topicName == *event->topic) {
          topic.unreadMessages.remove(event->messageId);
          break;
        }
      }
    }
    emitState(state().copyWith(std::move(channels)));
    // The loop has to end here because channels was moved into the new state. An unlisted channel
    // never gets this far, so nothing is emitted for it.
    return;
  }
}

void ChannelsCubit::onSubscriptionEvents(const std::shared_ptr<const SubscriptionEventEntity>& event) {
  const auto* update = dynamic_cast<const SubscriptionUpdateEventEntity*>(event.get());
  if (!update || update->property != SubscriptionProperty::isMuted) return;
  QList<ChannelEntity> channels = state().channels;
  // A value that is not a boolean counts as not muted.
  const bool muted = update->value.asBool() && update->value.asBool()->value;
  for (auto& channel : channels) {
    if (channel.streamId != update->streamId) continue;
    channel = channel.copyWith(muted);
    // Must come before sortChannels, which reads the list from the state; the new mark and the new
    // order are therefore two emissions.
    emitState(state().copyWith(std::move(channels)));
    sortChannels();
    return;
  }
}

void ChannelsCubit::sortChannels() {
  QList<ChannelEntity> channels;
  channels.reserve(state().channels.size());
  for (const auto& channel : state().channels) channels.append(static_cast<const SubscriptionEntity&>(channel).toChannelEntity());
  // Unmuted channels go first, and the stable sort keeps the order within both groups: A muted, B,
  // C muted, D becomes B, D, A, C.
  std::stable_sort(channels.begin(), channels.end(),
                   [](const ChannelEntity& a, const ChannelEntity& b) { return !a.isMuted && b.isMuted; });
  emitState(state().copyWith(std::move(channels)));
}
