/*
 * Decides which incoming messages deserve attention, groups them by conversation and shows each
 * group after a short delay. A message event passes shouldNotify, then gather files it and starts
 * the timer, whose timeout runs showGathered for the conversations in changed_. Read and delete
 * events take the opposite path through withdraw, which shrinks the same conversations_ entries.
 * Mutes are answered from events received on the current queue first, then from the chat list (for
 * channels) and the connection's registration snapshot. After close no event arrives and nothing
 * pending is shown.
 */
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
  // Called once by hand because stateChanged reports later changes only; the user and the mutes
  // are thus in place before the message stream is connected below.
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
  subscriptionEventsSubscription_ = connect(service, &MultiPollingService::subscriptionEventsStream, this,
                                            &NotificationsCubit::onSubscriptionEvent);
  // The timer fires once per batch; gather starts it again for the next one.
  gatherTimer_.setSingleShot(true);
  gatherTimer_.setInterval(kGatherWindow);
  connect(&gatherTimer_, &QTimer::timeout, this, &NotificationsCubit::showGathered);
}

// Defined here because AudioPlayer is only forward-declared in the header, and unique_ptr needs
// the complete type to delete it.
NotificationsCubit::~NotificationsCubit() = default;

void NotificationsCubit::onProfileState() {
  const auto& user = profileCubit_->state().user;
  // A profile state without a user keeps the last known one.
  if (!user) return;
  if (state().user && state().user->userId == user->userId) return;
  emitState(state().copyWith({.user = *user}));
}

// Both sets are rebuilt from the whole list, so a chat that was unmuted or removed drops out by
// itself. Chat ids are matched against a message's recipient, channel ids against its stream,
// hence two sets.
void NotificationsCubit::onMessengerState() {
  OrderedIdSet muted;
  QSet<qint64> channels;
  for (const auto& chat : messengerCubit_->state().chats) {
    if (!chat.isMuted) continue;
    muted.insert(chat.chatId);
    if (chat.channelId) channels.insert(*chat.channelId);
  }
  listedMutedChannels_ = std::move(channels);
  emitState(state().copyWith({.mutedChatsIds = std::move(muted)}));
}

void NotificationsCubit::onSubscriptionEvent(const std::shared_ptr<const SubscriptionEventEntity>& event) {
  const auto* update = dynamic_cast<const SubscriptionUpdateEventEntity*>(event.get());
  // Other subscription events and other properties do not touch the mutes.
  if (!update || update->property != SubscriptionProperty::isMuted) return;
  const bool muted = update->value.asBool() && update->value.asBool()->value;
  // An unmute is stored as false rather than removed: the entry has to override a snapshot that
  // still lists the channel as muted.
  currentChanges(event->organizationId).channels.insert(update->streamId, muted);
}

// Gives the record to write into, emptied first if the organization has registered a new queue
// since. With changes kept from queue "a" and the connection now on "b", the old ones are
// discarded. The reference points into muteChanges_ and should be used at once, as a later
// insertion can move the entry.
NotificationsCubit::MuteChanges& NotificationsCubit::currentChanges(qint64 organizationId) {
  const auto connection = multiPollingService_->connection(organizationId);
  const std::optional<QString> queueId = connection ? connection->queueId() : std::nullopt;
  MuteChanges& changes = muteChanges_[organizationId];
  if (changes.queueId != queueId) changes = MuteChanges{queueId, {}, {}};
  return changes;
}

// The reading counterpart of currentChanges: being const, it ignores a record from an earlier
// queue instead of clearing it.
const NotificationsCubit::MuteChanges* NotificationsCubit::changesOf(qint64 organizationId) const {
  const auto found = muteChanges_.constFind(organizationId);
  if (found == muteChanges_.cend()) return nullptr;
  const auto connection = multiPollingService_->connection(organizationId);
  const std::optional<QString> queueId = connection ? connection->queueId() : std::nullopt;
  return found->queueId == queueId ? &*found : nullptr;
}

// The first source with an answer decides. If the snapshot lists channel 7 as muted and an event
// then unmuted it, the stored false returns before the snapshot is asked. Absence from the chat
// list settles nothing and falls through to the snapshot.
bool NotificationsCubit::isChannelMuted(qint64 organizationId, qint64 streamId) const {
  if (const MuteChanges* changes = changesOf(organizationId)) {
    if (const auto it = changes->channels.constFind(streamId); it != changes->channels.cend()) return *it;
  }
  // The chat list follows its own organization's events and loads again after a gap.
  if (organizationId == messengerCubit_->organizationId() && listedMutedChannels_.contains(streamId)) return true;
  const auto connection = multiPollingService_->connection(organizationId);
  return connection && connection->mutedChannelIds().contains(streamId);
}

bool NotificationsCubit::shouldNotify(const MessageEventEntity& event) const {
  const MessageEntity& message = event.message;
  // The chat list, and so its mute marks, belongs to one organization; chat
  // ids of another organization's messages mean other chats.
  const bool isChatMuted = (event.organizationId == messengerCubit_->organizationId() &&
                            state().mutedChatsIds.contains(message.recipientId)) ||
                           (message.streamId && isChannelMuted(event.organizationId, *message.streamId));
  // The profile is the selected organization's user; in every organization the server
  // hands the sender's own new message on as read.
  const bool isMyMessage =
      event.flags.contains(QStringLiteral("read")) ||
      (event.organizationId == messengerCubit_->organizationId() && state().user && state().user->userId == message.senderId);
  // The topic check stands last because it may scan all of the connection's topics; the earlier
  // conditions spare that for messages already ruled out.
  return !isMyMessage && !isChatMuted && !isTopicMuted(event.organizationId, message);
}

bool NotificationsCubit::isTopicMuted(qint64 organizationId, const MessageEntity& message) const {
  if (!message.streamId) return false;
  // Lower-casing matches onUserTopicEvent, which stores its keys the same way, so "Release" and
  // "release" are one topic.
  const QPair<qint64, QString> key{*message.streamId, message.subject.toLower()};
  if (const MuteChanges* changes = changesOf(organizationId)) {
    if (const auto it = changes->topics.constFind(key); it != changes->topics.cend()) {
      // Any stored policy is final, not just muted: a topic reset by an event must not fall back
      // to the snapshot's older entry.
      return *it == TopicVisibilityPolicy::muted;
    }
  }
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
  currentChanges(event->organizationId).topics.insert({event->streamId, event->topicName.toLower()}, event->visibilityPolicy);
}

void NotificationsCubit::onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event) {
  if (!shouldNotify(*event)) return;
  gather(*event);
}

void NotificationsCubit::gather(const MessageEventEntity& event) {
  const MessageEntity& message = event.message;
  // A channel's topics are conversations of their own; a direct or group chat is one.
  const QString key = message.streamId ? QStringLiteral("%1/s%2/%3").arg(event.organizationId).arg(*message.streamId).arg(message.subject.toLower())
                                       : QStringLiteral("%1/d%2").arg(event.organizationId).arg(message.recipientId);
  // Creates an empty entry for a conversation not seen yet. Keys look like "1/s5/release" for a
  // topic and "1/d42" for a direct chat; the letter keeps channel 42 and chat 42 apart.
  Conversation& conversation = conversations_[key];
  // An event delivered twice must not raise the count.
  if (conversation.messageIds.contains(message.id)) return;
  // The notification id is taken from the first message and kept while the entry lives, so later
  // showings reuse it.
  if (conversation.messageIds.isEmpty()) {
    conversation.organizationId = event.organizationId;
    conversation.notificationId = LocalNotificationsService::notificationId(message.id, event.organizationId);
  }
  conversation.messageIds.append(message.id);
  // The highest id wins, not the last arrival: message 12 coming after 15 is counted, but 15 stays
  // the one shown.
  if (conversation.latest.id <= message.id) conversation.latest = message;
  if (!changed_.contains(key)) changed_.append(key);
  // A running timer is not restarted, so steady traffic cannot postpone the showing. With the
  // default 300 ms, messages at 0, 100 and 250 ms appear together at about 300.
  if (!gatherTimer_.isActive()) gatherTimer_.start();
}

void NotificationsCubit::showGathered() {
  // Everything gathered may have been read or deleted before the timer fired; then there is no
  // sound either.
  if (changed_.isEmpty()) return;
  // Only the sound is limited, not the notifications. After a sound at 0 ms, a batch at 1500 is
  // shown silently and one at 2000 sounds again; the silent batch does not prolong the pause,
  // since the clock restarts only below.
  if (!sinceSound_.isValid() || sinceSound_.elapsed() >= kQuietAfterSound.count()) {
    const QString sound =
        preferences_->optString(QStringLiteral("notificationSound")).value_or(QString::fromLatin1(kDefaultSound));
    if (audioPlayer_) audioPlayer_->play(sound);
    sinceSound_.start();
  }
  // The list is emptied before the loop, so a conversation that changes from here on is queued for
  // the next batch.
  const QStringList keys = std::exchange(changed_, {});
  for (const QString& key : keys) {
    const auto found = conversations_.constFind(key);
    if (found == conversations_.cend()) continue;
    auto service = localNotificationsService_;
    // The count covers all messages still held for the conversation, not just this batch: three
    // shown before and two new ones give 5.
    spawn(service->showNotification(found->latest, found->organizationId, int(found->messageIds.size()),
                                    found->notificationId),
          "showNotification");
  }
}

void NotificationsCubit::withdraw(qint64 organizationId, qint64 messageId) {
  for (auto it = conversations_.begin(); it != conversations_.end(); ++it) {
    // The organization is compared first because message ids of different servers can coincide;
    // removeOne then runs only on matching conversations and tells whether the message was there.
    if (it->organizationId != organizationId || !it->messageIds.removeOne(messageId)) continue;
    // While other messages remain, the notification stays up. Once the last is gone the entry is
    // dropped too, so the next message starts with a new notification id.
    if (it->messageIds.isEmpty()) {
      localNotificationsService_->cancel(it->notificationId);
      changed_.removeOne(it.key());
      // Erasing invalidates the iterator, so its key is read beforehand and the function returns
      // right after.
      conversations_.erase(it);
    }
    return;
  }
  // A message not held in conversations_ is still cancelled under its own id.
  localNotificationsService_->cancelNotification(messageId, organizationId);
}

void NotificationsCubit::onMessageFlagsEvent(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  // Only marking as read matters; marking as unread again does not bring a notification back.
  if (event->flag != MessageFlag::read || event->op != UpdateMessageFlagsOp::add) return;
  for (qint64 id : event->messages) withdraw(event->organizationId, id);
}

void NotificationsCubit::onDeleteMessageEvent(const std::shared_ptr<const DeleteMessageEventEntity>& event) {
  withdraw(event->organizationId, event->messageId);
}

// Subscriptions are cut first so that no event can start the timer again after it is stopped.
// Notifications already shown are not cancelled.
void NotificationsCubit::close() {
  disconnect(profileStateSubscription_);
  disconnect(messengerStateSubscription_);
  disconnect(messageEventsSubscription_);
  disconnect(messageFlagsEventsSubscription_);
  disconnect(deleteMessageEventsSubscription_);
  disconnect(userTopicEventsSubscription_);
  disconnect(subscriptionEventsSubscription_);
  gatherTimer_.stop();
  changed_.clear();
  audioPlayer_.reset();
  Cubit<NotificationsState>::close();
}
