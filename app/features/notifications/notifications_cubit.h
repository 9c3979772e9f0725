#pragma once

#include "core/state/cubit.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "features/notifications/notifications_state.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class LocalNotificationsService;
class MessengerCubit;
class MultiPollingService;
class PreferenceStore;
class ProfileCubit;

// Turns new messages of every organization into a sound and a desktop
// notification, and withdraws notifications of messages read or deleted.
// Messages that arrive together (a fetch after a gap, the start) are gathered:
// one notification per conversation with their count, replacing the earlier
// one of that conversation, and one sound for the lot.
class NotificationsCubit : public Cubit<NotificationsState> {
  Q_OBJECT

 public:
  static constexpr const char* kDefaultSound = "audio/pop.wav";
  // How long messages are gathered before they are shown.
  static constexpr std::chrono::milliseconds kGatherWindow{300};
  // No second sound this soon after one.
  static constexpr std::chrono::milliseconds kQuietAfterSound{2000};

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

  // Tests shorten the gathering.
  void setGatherWindow(std::chrono::milliseconds window) { gatherTimer_.setInterval(window); }

 private:
  // The shown notification of one conversation and the unread messages it counts.
  struct Conversation {
    qint64 organizationId = 0;
    qint64 notificationId = 0;
    MessageEntity latest;
    QList<qint64> messageIds;
  };

  void gather(const MessageEventEntity& event);
  void showGathered();
  // Takes the message out of its conversation's count; the notification goes with the last one.
  void withdraw(qint64 organizationId, qint64 messageId);
  void onSubscriptionEvent(const std::shared_ptr<const SubscriptionEventEntity>& event);
  void onProfileState();
  void onMessengerState();
  void onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event);
  void onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event);
  void onDeleteMessageEvent(const std::shared_ptr<const DeleteMessageEventEntity>& event);
  void onUserTopicEvent(const std::shared_ptr<const UserTopicEventEntity>& event);
  bool isChannelMuted(qint64 organizationId, qint64 streamId) const;
  bool isTopicMuted(qint64 organizationId, const MessageEntity& message) const;

  // Mutes changed since an organization's registration; its snapshot holds the rest.
  struct MuteChanges {
    // The queue the changes came on: a new registration's snapshot already holds them.
    std::optional<QString> queueId;
    QHash<qint64, bool> channels;
    // By channel and lower-cased topic.
    QHash<QPair<qint64, QString>, TopicVisibilityPolicy> topics;
  };
  // The changes of the organization's current queue (earlier ones are dropped).
  MuteChanges& currentChanges(qint64 organizationId);
  // Null when there are none for the current queue.
  const MuteChanges* changesOf(qint64 organizationId) const;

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
  QMetaObject::Connection subscriptionEventsSubscription_;
  QHash<qint64, MuteChanges> muteChanges_;
  // The muted channels of the organization the chat list shows.
  QSet<qint64> listedMutedChannels_;
  // By organization, conversation and topic; the keys of those changed since the last showing, in order.
  QHash<QString, Conversation> conversations_;
  QStringList changed_;
  QTimer gatherTimer_;
  QElapsedTimer sinceSound_;
};
