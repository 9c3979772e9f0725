/*
 * Routes taps on message notifications to their chats, and posts and withdraws the notifications
 * themselves. init() gives the notifier a tap handler, then deals with the tap that launched the
 * application; live, launch and stored taps all meet in handleNotificationPayloadEntityString().
 * There a payload with a message opens its chat directly, while a push payload goes through
 * repeated tries that may switch the organization, add a channel or fetch the message. The routing
 * coroutines hold a shared pointer to their object across waits, so a std::shared_ptr must own the
 * service. Push notifications use a separate process-wide notifier through static methods.
 */
#include "services/notifications/local_notifications_service.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/preferences/preference_store.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/notifications/entities/notification_payload_entity.h"
#include "domain/notifications/entities/push_notification_tap_payload_entity.h"
#include "features/messenger/messenger_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/firebase/firebase_messaging_handler.h"
#include "services/notifications/desktop_notifier.h"
#include "services/window/app_window.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QSet>

namespace {


std::shared_ptr<DesktopNotifier>& backgroundPlugin() {
  static std::shared_ptr<DesktopNotifier> plugin;
  return plugin;
}

bool backgroundPluginInitialized = false;

// Returns a copy of the first match, which stays usable when the cubit's list changes during a
// later wait.
std::optional<ChatEntity> findChat(const QList<ChatEntity>& chats, const std::function<bool(const ChatEntity&)>& match) {
  for (const auto& chat : chats) {
    if (match(chat)) return chat;
  }
  return std::nullopt;
}

std::optional<OrganizationEntity> findOrganization(const QList<OrganizationEntity>& organizations, qint64 id) {
  for (const auto& organization : organizations) {
    if (organization.id == id) return organization;
  }
  return std::nullopt;
}

}  // namespace

LocalNotificationsService::LocalNotificationsService(std::shared_ptr<DesktopNotifier> notifier,
                                                     std::shared_ptr<MessengerCubit> messengerCubit,
                                                     std::shared_ptr<OrganizationsCubit> organizationsCubit,
                                                     std::shared_ptr<GetMessageByIdUseCase> getMessageById,
                                                     std::shared_ptr<PreferenceStore> preferences,
                                                     std::shared_ptr<AppWindow> window)
    : notifier_(std::move(notifier)),
      messengerCubit_(std::move(messengerCubit)),
      organizationsCubit_(std::move(organizationsCubit)),
      getMessageById_(std::move(getMessageById)),
      preferences_(std::move(preferences)),
      window_(std::move(window)) {}

QCoro::Task<> LocalNotificationsService::init() {
  auto self = shared_from_this();
  // The notifier keeps the tap handler, so the handler keeps a copy of this
  // service without the notifier: neither keeps the other alive.
  auto router = std::make_shared<LocalNotificationsService>(*this);
  // The copy has an owner of its own, so shared_from_this() works inside it. Nothing on a tap's
  // path may use notifier_, which is null here, and the copy keeps the retry delay that was set
  // when init() ran.
  router->notifier_.reset();
  DesktopNotifier::TapHandler onTap = [router](const QString& payload) {
    spawn(router->notificationTap(payload), "notificationTap");
  };
  try {
    NotificationInitSettings settings;
    auto task = notifier_->initialize(settings, onTap);
    co_await std::move(task);
  } catch (const std::exception& e) {
    qWarning() << "Notifications are unavailable:" << e.what();
  }
  auto launchTask = self->processTappedNotificationAfterLaunch();
  co_await std::move(launchTask);
}

QCoro::Task<> LocalNotificationsService::showNotification(MessageEntity message, qint64 organizationId, int count,
                                                           std::optional<qint64> id) {
  DesktopNotification notification;
  // Without an explicit id, cancelNotification() can withdraw the notification; with one, cancel()
  // needs that same id. Organization 3 and message 7 give (3 << 40) + 7 = 3298534883335.
  notification.id = id.value_or(notificationId(message.id, organizationId));
  notification.title = message.displayTitle();
  const auto& texts = LocaleSettings::instance().translations().notifications;
  // The body tells only how many messages are new, not what they say: a count of 3 uses
  // newMessages(3), a count of 1 or less uses newMessage.
  notification.body = count > 1 ? texts.newMessages(count) : texts.newMessage;
  notification.duration = NotificationDisplayDuration::shortDuration;
  notification.payload = NotificationPayloadEntity{message, organizationId}.toJsonString();
  // Held by the coroutine's own frame, so the notifier outlives the wait even if this service is
  // destroyed meanwhile.
  auto notifier = notifier_;
  auto task = notifier->show(notification);
  co_await std::move(task);
}

void LocalNotificationsService::cancelNotification(qint64 messageId, qint64 organizationId) {
  notifier_->cancel(notificationId(messageId, organizationId));
}

void LocalNotificationsService::cancel(qint64 id) { notifier_->cancel(id); }

void LocalNotificationsService::bringWindowForward() {
  try {
    if (window_->isMinimized()) window_->restore();
    window_->show();
    window_->focus();
  } catch (const std::exception& e) {
    qDebug() << "Bringing the window forward failed:" << e.what();
  }
}

QCoro::Task<> LocalNotificationsService::notificationTap(QString payload) {
  auto self = shared_from_this();
  self->bringWindowForward();
  // An empty payload names no chat, so the tap ends with the window in front.
  if (payload.isEmpty()) co_return;
  auto task = self->handleNotificationPayloadEntityString(payload);
  co_await std::move(task);
}

// A payload that does not decode to a map is dropped without an error. The "message" key tells the
// two kinds apart: with it the payload is read as one of showNotification()'s, without it as a
// push payload.
QCoro::Task<> LocalNotificationsService::handleNotificationPayloadEntityString(QString payload) {
  auto self = shared_from_this();
  const std::optional<QJsonObject> map = tryDecodePayloadMap(payload);
  if (!map) co_return;
  if (map->contains(QStringLiteral("message"))) {
    // A payload of our own that cannot be read fails the tap here.
    NotificationPayloadEntity entity = NotificationPayloadEntity::fromJson(*map);
    auto task = self->selectChatFromPayload(std::move(entity));
    co_await std::move(task);
    co_return;
  }
  PushNotificationTapPayloadEntity push = PushNotificationTapPayloadEntity::fromJson(*map);
  auto task = self->openChatFromPushPayloadWithRetry(std::move(push));
  co_await std::move(task);
}

// Waits for the organization switch first, because the chat is then looked up in the messenger's
// list, which must be read only after the switch.
QCoro::Task<> LocalNotificationsService::selectChatFromPayload(NotificationPayloadEntity payload) {
  auto self = shared_from_this();
  if (std::optional<qint64>(payload.organizationId) != AppConstants::selectedOrganizationId) {
    if (const auto organization = findOrganization(organizationsCubit_->state().organizations, payload.organizationId)) {
      auto task = organizationsCubit_->selectOrganization(*organization);
      co_await std::move(task);
    }
  }
  const MessageEntity& message = payload.message;
  const auto chat = findChat(self->messengerCubit_->state().chats,
                             [&](const ChatEntity& c) { return c.chatId == message.recipientId; });
  if (chat) {
    self->messengerCubit_->selectChat(*chat, message.subject, message.id);
  } else {
    self->messengerCubit_->openChatFromMessage(message);
  }
}

// Reads and removes in one step, so a stored tap is routed at most once even if both the launch
// and the pending check ask for it.
std::optional<QString> LocalNotificationsService::takePendingBackgroundTapPayload() {
  const QString key = QString::fromLatin1(kPendingTapKey);
  const auto stored = preferences_->optString(key);
  if (!stored || stored->isEmpty()) return std::nullopt;
  preferences_->remove(key);
  return stored;
}

void LocalNotificationsService::routeAfterNextFrame(QString payload) {
  auto self = shared_from_this();
  window_->addPostFrameCallback([self, payload] {
    spawn(self->handleNotificationPayloadEntityString(payload), "notification tap routing");
  });
}

QCoro::Task<> LocalNotificationsService::processTappedNotificationAfterLaunch() {
  auto self = shared_from_this();
  auto task = notifier_->launchPayload();
  const std::optional<QString> launched = co_await std::move(task);
  // Taken in any case, so a stored tap never outlives a launch from a notification.
  const std::optional<QString> stored = self->takePendingBackgroundTapPayload();
  // A non-empty launch payload wins: launched "A" with stored "B" routes "A", while an empty
  // launch payload with stored "B" routes "B".
  std::optional<QString> payload = launched && !launched->isEmpty() ? launched : stored;
  if (payload) self->routeAfterNextFrame(*payload);
}

void LocalNotificationsService::processPendingBackgroundTapPayload() {
  if (const auto payload = takePendingBackgroundTapPayload()) routeAfterNextFrame(*payload);
}

// A false result leads to another try, which gives lists that are still loading time to arrive.
// With the default delay, six tries have five waits of 400 ms, so 2 s of waiting plus the time of
// the tries themselves; when all return false, the tap ends silently.
QCoro::Task<> LocalNotificationsService::openChatFromPushPayloadWithRetry(PushNotificationTapPayloadEntity payload) {
  auto self = shared_from_this();
  for (int attempt = 1; attempt <= kPushTapTries; ++attempt) {
    auto task = self->tryOpenChatFromPushPayload(payload);
    if (co_await std::move(task)) co_return;
    if (attempt == kPushTapTries) break;
    auto wait = QCoro::sleepFor(self->pushTapRetryDelay_);
    co_await std::move(wait);
  }
}

// Returns false for what another try may cure: an organization not yet listed, no matching chat
// and no message id, or a message that could not be fetched. An exception from selecting the
// organization or adding the channel is not turned into false; it leaves the retry loop at once.
QCoro::Task<bool> LocalNotificationsService::tryOpenChatFromPushPayload(PushNotificationTapPayloadEntity payload) {
  auto self = shared_from_this();
  if (payload.organizationId > 0 && std::optional<qint64>(payload.organizationId) != AppConstants::selectedOrganizationId) {
    const auto target = findOrganization(organizationsCubit_->state().organizations, payload.organizationId);
    if (!target) co_return false;
    auto task = self->organizationsCubit_->selectOrganization(*target);
    co_await std::move(task);
    // With the id recorded, a later try passes the comparison above and does not select the
    // organization again.
    AppConstants::selectedOrganizationId = target->id;
  }
  if (payload.kind == PushMessageKind::streamChatMessage || payload.streamId) {
    auto task = self->openChannelFromPushPayload(payload);
    co_return co_await std::move(task);
  }
  QList<qint64> members;
  if (payload.userId > 0) members.append(payload.userId);
  if (payload.senderId && *payload.senderId > 0 && !members.contains(*payload.senderId)) members.append(*payload.senderId);
  if (!members.isEmpty()) {
    // The sets must be equal, in whatever order. With userId 5 and senderId 9, a chat of {9, 5}
    // matches and one of {5, 9, 12} does not; when both ids are 5, only a chat of {5} does.
    const QSet<qint64> wanted(members.cbegin(), members.cend());
    const auto chat = findChat(self->messengerCubit_->state().chats, [&](const ChatEntity& c) {
      if (!c.userIds) return false;
      const QSet<qint64> ids(c.userIds->cbegin(), c.userIds->cend());
      return ids == wanted;
    });
    if (chat) {
      self->messengerCubit_->selectChat(*chat, payload.topic, payload.messageId);
      co_return true;
    }
  }
  if (!payload.messageId) co_return false;
  auto task = self->openChatByMessageId(*payload.messageId, payload.topic);
  co_return co_await std::move(task);
}

QCoro::Task<bool> LocalNotificationsService::openChannelFromPushPayload(PushNotificationTapPayloadEntity payload) {
  auto self = shared_from_this();
  std::optional<ChatEntity> chat;
  if (payload.streamId && *payload.streamId > 0) {
    const qint64 streamId = *payload.streamId;
    const auto byChannel = [streamId](const ChatEntity& c) { return c.channelId == streamId; };
    chat = findChat(self->messengerCubit_->state().chats, byChannel);
    if (!chat) {
      auto task = self->messengerCubit_->addChannelById(streamId);
      co_await std::move(task);
      // The first search ran before the channel was added, so the cubit's state has to be read
      // again.
      chat = findChat(self->messengerCubit_->state().chats, byChannel);
    }
  }
  if (chat) {
    self->messengerCubit_->selectChat(*chat, payload.topic, payload.messageId);
    co_return true;
  }
  if (!payload.messageId) co_return false;
  auto task = self->openChatByMessageId(*payload.messageId, payload.topic);
  co_return co_await std::move(task);
}

// Fetches the message and opens its chat from it. A std::exception on the way, from the fetch or
// from the cubit, is logged and becomes false, which makes the retry loop try again.
QCoro::Task<bool> LocalNotificationsService::openChatByMessageId(qint64 messageId, std::optional<QString> topic) {
  auto self = shared_from_this();
  try {
    SingleMessageRequestEntity request{messageId, false};
    auto task = self->getMessageById_->call(request);
    const SingleMessageResponseEntity answer = co_await std::move(task);
    const MessageEntity& message = answer.message;
    self->messengerCubit_->openChatFromMessage(message);
    // The list is read after openChatFromMessage(), so a chat which that call added is found too.
    // The payload's topic goes before the message's own subject, and a chat that is still not
    // listed counts as success as well.
    const auto chat = findChat(self->messengerCubit_->state().chats,
                               [&](const ChatEntity& c) { return c.chatId == message.recipientId; });
    if (chat) self->messengerCubit_->selectChat(*chat, topic ? topic : std::optional<QString>(message.subject), messageId);
    co_return true;
  } catch (const std::exception& e) {
    qDebug().noquote() << "Notification tap handling failed for messageId=" + QString::number(messageId) << e.what();
    co_return false;
  }
}

std::shared_ptr<DesktopNotifier> LocalNotificationsService::backgroundNotificationsPlugin() {
  auto& plugin = backgroundPlugin();
  if (!plugin) plugin = createDesktopNotifier();
  return plugin;
}

void LocalNotificationsService::setBackgroundNotificationsPlugin(std::shared_ptr<DesktopNotifier> plugin) {
  backgroundPlugin() = std::move(plugin);
  // The new notifier has not been given a tap handler here, so the next push must initialize it.
  backgroundPluginInitialized = false;
}

QCoro::Task<> LocalNotificationsService::ensureBackgroundPluginInitialized() {
  if (backgroundPluginInitialized) co_return;
  auto plugin = backgroundNotificationsPlugin();
  NotificationInitSettings settings;
  DesktopNotifier::TapHandler onTap = [](const QString& payload) { notificationTapBackgroundHandler(payload); };
  auto task = plugin->initialize(settings, onTap);
  co_await std::move(task);
  // Set only after initialize() has succeeded: when it throws, the exception reaches the caller
  // and the next push tries again.
  backgroundPluginInitialized = true;
}

QCoro::Task<> LocalNotificationsService::showBackgroundPushNotification(QString content, QString senderFullName,
                                                                       PushMessageKind kind, qint64 messageId,
                                                                       qint64 organizationId, qint64 senderId,
                                                                       qint64 streamId, std::optional<QString> topic,
                                                                       qint64 userId) {
  auto init = ensureBackgroundPluginInitialized();
  co_await std::move(init);
  PushNotificationTapPayloadEntity payload;
  payload.organizationId = organizationId;
  payload.kind = kind;
  payload.messageId = messageId;
  payload.senderId = senderId;
  payload.senderFullName = senderFullName;
  payload.content = content;
  payload.streamId = streamId;
  payload.topic = topic;
  payload.userId = userId;
  DesktopNotification notification;
  // The bare message id, without the organization that notificationId() mixes in;
  // cancelBackgroundPushNotification() relies on the same number.
  notification.id = messageId;
  notification.title = senderFullName;
  notification.body = content;
  notification.payload = payload.toJsonString();
  auto plugin = backgroundNotificationsPlugin();
  auto task = plugin->show(notification);
  co_await std::move(task);
}

void LocalNotificationsService::cancelBackgroundPushNotification(qint64 messageId) {
  backgroundNotificationsPlugin()->cancel(messageId);
}
