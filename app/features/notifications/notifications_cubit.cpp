#include "features/notifications/notifications_cubit.h"

#include "core/async/spawn.h"
#include "core/preferences/preference_store.h"
#include "features/messenger/messenger_cubit.h"
#include "features/profile/profile_cubit.h"
#include "services/notifications/audio_player.h"
#include "services/notifications/local_notifications_service.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

NotificationsCubit::NotificationsCubit(std::shared_ptr<MultiPollingService> multiPollingService,
                                       std::shared_ptr<ProfileCubit> profileCubit,
                                       std::shared_ptr<MessengerCubit> messengerCubit,
                                       std::shared_ptr<PreferenceStore> preferences,
                                       std::shared_ptr<LocalNotificationsService> localNotificationsService,
                                       std::unique_ptr<AudioPlayer> audioPlayer, QObject* parent)
    : Cubit<NotificationsState>(NotificationsState{}, parent),
      audioPlayer_(audioPlayer ? std::move(audioPlayer) : std::make_unique<AudioPlayer>()),
      multiPollingService_(std::move(multiPollingService)),
      profileCubit_(std::move(profileCubit)),
      messengerCubit_(std::move(messengerCubit)),
      preferences_(std::move(preferences)),
      localNotificationsService_(std::move(localNotificationsService)) {
  profileStateSubscription_ =
      connect(profileCubit_.get(), &CubitBase::stateChanged, this, &NotificationsCubit::onProfileState);
  onProfileState();
  messengerStateSubscription_ =
      connect(messengerCubit_.get(), &CubitBase::stateChanged, this, &NotificationsCubit::onMessengerState);
  onMessengerState();
  auto* service = multiPollingService_.get();
  messageEventsSubscription_ =
      connect(service, &MultiPollingService::messageEventsStream, this, &NotificationsCubit::onMessageEvent);
  messageFlagsEventsSubscription_ =
      connect(service, &MultiPollingService::messageFlagsEventsStream, this, &NotificationsCubit::onMessageFlagsEvent);
  deleteMessageEventsSubscription_ = connect(service, &MultiPollingService::deleteMessageEventsStream, this,
                                             &NotificationsCubit::onDeleteMessageEvent);
  userTopicEventsSubscription_ =
      connect(service, &MultiPollingService::userTopicEventsStream, this, &NotificationsCubit::onUserTopicEvent);
}

NotificationsCubit::~NotificationsCubit() = default;

void NotificationsCubit::onProfileState() {
  const auto& user = profileCubit_->state().user;
  if (!user) return;
  if (state().user && state().user->userId == user->userId) return;
  emitState(state().copyWith({.user = *user}));
}

void NotificationsCubit::onMessengerState() {
  OrderedIdSet muted;
  for (const auto& chat : messengerCubit_->state().chats) {
    if (chat.isMuted) muted.insert(chat.chatId);
  }
  emitState(state().copyWith({.mutedChatsIds = std::move(muted)}));
}

bool NotificationsCubit::shouldNotify(const MessageEventEntity& event) const {
  const MessageEntity& message = event.message;
  // The chat list, and so its mute marks, belongs to one organization; chat
  // ids of another organization's messages mean other chats.
  const bool isChatMuted = event.organizationId == messengerCubit_->organizationId() &&
                           state().mutedChatsIds.contains(message.recipientId);
  // The profile is the selected organization's user; in every organization the server
  // hands the sender's own new message on as read.
  const bool isMyMessage =
      event.flags.contains(QStringLiteral("read")) ||
      (event.organizationId == messengerCubit_->organizationId() && state().user && state().user->userId == message.senderId);
  return !isMyMessage && !isChatMuted && !isTopicMuted(event.organizationId, message);
}

bool NotificationsCubit::isTopicMuted(qint64 organizationId, const MessageEntity& message) const {
  if (!message.streamId) return false;
  const QPair<qint64, QString> key{*message.streamId, message.subject.toLower()};
  const auto changed = topicPolicies_.value(organizationId);
  if (const auto it = changed.constFind(key); it != changed.cend()) return *it == TopicVisibilityPolicy::muted;
  if (const auto connection = multiPollingService_->connection(organizationId)) {
    for (const auto& topic : connection->userTopics()) {
      if (topic.streamId == key.first && topic.topicName.toLower() == key.second) {
        return topic.visibilityPolicy == TopicVisibilityPolicy::muted;
      }
    }
  }
  return false;
}

void NotificationsCubit::onUserTopicEvent(const std::shared_ptr<const UserTopicEventEntity>& event) {
  topicPolicies_[event->organizationId].insert({event->streamId, event->topicName.toLower()}, event->visibilityPolicy);
}

void NotificationsCubit::onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event) {
  if (!shouldNotify(*event)) return;
  const QString sound = preferences_->optString(QStringLiteral("notificationSound")).value_or(QString::fromLatin1(kDefaultSound));
  audioPlayer_->play(sound);
  auto service = localNotificationsService_;
  spawn(service->showNotification(event->message, event->organizationId), "showNotification");
}

void NotificationsCubit::onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  if (event->flag != MessageFlag::read || event->op != UpdateMessageFlagsOp::add) return;
  for (qint64 id : event->messages) localNotificationsService_->cancelNotification(id, event->organizationId);
}

void NotificationsCubit::onDeleteMessageEvent(const std::shared_ptr<const DeleteMessageEventEntity>& event) {
  localNotificationsService_->cancelNotification(event->messageId, event->organizationId);
}

void NotificationsCubit::close() {
  disconnect(profileStateSubscription_);
  disconnect(messengerStateSubscription_);
  disconnect(messageEventsSubscription_);
  disconnect(messageFlagsEventsSubscription_);
  disconnect(deleteMessageEventsSubscription_);
  disconnect(userTopicEventsSubscription_);
  audioPlayer_.reset();
  Cubit<NotificationsState>::close();
}
