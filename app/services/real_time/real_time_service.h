#pragma once

#include "domain/real_time_events/entities/event_entities.h"

#include <QObject>

#include <memory>

// An older event hub that nothing feeds; its listeners hear nothing.
class RealTimeService : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  void typingEventsStream(std::shared_ptr<const TypingEventEntity> event);
  void messageEventsStream(std::shared_ptr<const MessageEventEntity> event);
  void messageFlagsEventsStream(std::shared_ptr<const UpdateMessageFlagsEventEntity> event);
  void reactionEventsStream(std::shared_ptr<const ReactionEventEntity> event);
  void presenceEventsStream(std::shared_ptr<const PresenceEventEntity> event);
  void deleteMessageEventsStream(std::shared_ptr<const DeleteMessageEventEntity> event);
  void updateMessageEventsStream(std::shared_ptr<const UpdateMessageEventEntity> event);
  void subscriptionEventsStream(std::shared_ptr<const SubscriptionEventEntity> event);
};

// Registered in the container; nothing uses it.
class RealTimeServiceBackup {};

// Registered in the container; nothing uses it.
class OrganizationAuthResolver {};
