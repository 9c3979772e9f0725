#pragma once

#include "core/state/cubit.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "features/notifications/notifications_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QPair>

#include <functional>
#include <memory>

class AudioPlayer;
class LocalNotificationsService;
class MessengerCubit;
class MultiPollingService;
class PreferenceStore;
class ProfileCubit;

// Turns new messages of every organization into a sound and a desktop
// notification, and withdraws notifications of messages read or deleted.
class NotificationsCubit : public Cubit<NotificationsState> {
  Q_OBJECT

 public:
  static constexpr const char* kDefaultSound = "audio/pop.wav";

  NotificationsCubit(std::shared_ptr<MultiPollingService> multiPollingService,
                     std::shared_ptr<ProfileCubit> profileCubit, std::shared_ptr<MessengerCubit> messengerCubit,
                     std::shared_ptr<PreferenceStore> preferences,
                     std::shared_ptr<LocalNotificationsService> localNotificationsService,
                     std::unique_ptr<AudioPlayer> audioPlayer = nullptr, QObject* parent = nullptr);
  ~NotificationsCubit() override;

  // Whether a message event should sound and notify: not the user's own (nor
  // read already), and neither its chat nor its topic (by channel and name) muted.
  bool shouldNotify(const MessageEventEntity& event) const;

  void close() override;

 private:
  void onProfileState();
  void onMessengerState();
  void onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event);
  void onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event);
  void onDeleteMessageEvent(const std::shared_ptr<const DeleteMessageEventEntity>& event);
  void onUserTopicEvent(const std::shared_ptr<const UserTopicEventEntity>& event);
  bool isTopicMuted(qint64 organizationId, const MessageEntity& message) const;

  std::unique_ptr<AudioPlayer> audioPlayer_;
  std::shared_ptr<MultiPollingService> multiPollingService_;
  std::shared_ptr<ProfileCubit> profileCubit_;
  std::shared_ptr<MessengerCubit> messengerCubit_;
  std::shared_ptr<PreferenceStore> preferences_;
  std::shared_ptr<LocalNotificationsService> localNotificationsService_;
  QMetaObject::Connection profileStateSubscription_;
  QMetaObject::Connection messengerStateSubscription_;
  QMetaObject::Connection messageEventsSubscription_;
  QMetaObject::Connection messageFlagsEventsSubscription_;
  QMetaObject::Connection deleteMessageEventsSubscription_;
  QMetaObject::Connection userTopicEventsSubscription_;
  // Topic settings changed since the registration, by organization, channel and lower-cased topic.
  QHash<qint64, QHash<QPair<qint64, QString>, TopicVisibilityPolicy>> topicPolicies_;
};
