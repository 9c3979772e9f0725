#pragma once

#include "core/state/cubit.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "features/channels/channels_state.h"

#include <QMetaObject>

#include <memory>

class RealTimeService;

// Keeps a channel list's unread ids and mute marks current from the events of
// the second event hub. Nothing fills the list, so it stays empty in the app.
class ChannelsCubit : public Cubit<ChannelsState> {
  Q_OBJECT

 public:
  explicit ChannelsCubit(std::shared_ptr<RealTimeService> realTimeService, QObject* parent = nullptr);

  // For tests and for whoever fills the list one day.
  void setChannels(QList<ChannelEntity> channels) { emitState(state().copyWith(std::move(channels))); }

  void close() override;

 private:
  void onMessageEvents(const std::shared_ptr<const MessageEventEntity>& event);
  void onMessageFlagsEvents(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event);
  void onDeleteMessageEvents(const std::shared_ptr<const DeleteMessageEventEntity>& event);
  void onSubscriptionEvents(const std::shared_ptr<const SubscriptionEventEntity>& event);
  void sortChannels();

  std::shared_ptr<RealTimeService> realTimeService_;
  QMetaObject::Connection messagesEventsSubscription_;
  QMetaObject::Connection messageFlagsSubscription_;
  QMetaObject::Connection deleteMessageEventsSubscription_;
  QMetaObject::Connection subscriptionEventsSubscription_;
};
