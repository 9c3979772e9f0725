#pragma once

#include "domain/messages/entities/message_entity.h"
#include "domain/notifications/entities/push_message_kind.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

class AppWindow;
class DesktopNotifier;
class GetMessageByIdUseCase;
class MessengerCubit;
class OrganizationsCubit;
class PreferenceStore;
struct NotificationPayloadEntity;
struct PushNotificationTapPayloadEntity;

// Shows and withdraws the desktop notifications of messages and routes taps on
// them to the chat they are about. Keeps no state of its own: every object
// shares the process's notifier.
class LocalNotificationsService : public std::enable_shared_from_this<LocalNotificationsService> {
 public:
  static constexpr const char* kPendingTapKey = "pending_background_notification_tap_payload";
  static constexpr int kPushTapTries = 6;
  static constexpr std::chrono::milliseconds kPushTapRetryDelay{400};

  LocalNotificationsService(std::shared_ptr<DesktopNotifier> notifier, std::shared_ptr<MessengerCubit> messengerCubit,
                            std::shared_ptr<OrganizationsCubit> organizationsCubit,
                            std::shared_ptr<GetMessageByIdUseCase> getMessageById,
                            std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<AppWindow> window);

  // Starts the notifier with taps routed here, then routes the tap that
  // launched the application, if any. A notifier that fails to start is logged.
  QCoro::Task<> init();
  // `count` new messages of the message's conversation, shown under `id` (the
  // message's own notification id when none): a later one with that id replaces it.
  QCoro::Task<> showNotification(MessageEntity message, qint64 organizationId, int count = 1,
                                 std::optional<qint64> id = std::nullopt);
  void cancelNotification(qint64 messageId, qint64 organizationId);
  // Withdraws the notification shown under that id.
  void cancel(qint64 id);
  // The notification of a message: message ids of different organizations may be equal.
  static qint64 notificationId(qint64 messageId, qint64 organizationId) {
    return (std::max<qint64>(organizationId, 0) << 40) + (messageId & ((qint64(1) << 40) - 1));
  }

  // A tap while the application runs: brings the window forward, then routes the payload.
  QCoro::Task<> notificationTap(QString payload);
  // Routes a tap stored while the application was in the background, after the next frame.
  void processPendingBackgroundTapPayload();

  // Push messages (switched off on the desktop): shown on a notifier of their own.
  static QCoro::Task<> showBackgroundPushNotification(QString content, QString senderFullName, PushMessageKind kind,
                                               qint64 messageId, qint64 organizationId, qint64 senderId,
                                               qint64 streamId, std::optional<QString> topic, qint64 userId);
  static void cancelBackgroundPushNotification(qint64 messageId);
  // The notifier of push messages, made at first use; tests may set their own.
  static std::shared_ptr<DesktopNotifier> backgroundNotificationsPlugin();
  static void setBackgroundNotificationsPlugin(std::shared_ptr<DesktopNotifier> plugin);

  // Tests shorten the wait between tries of a push tap.
  void setPushTapRetryDelay(std::chrono::milliseconds delay) { pushTapRetryDelay_ = delay; }

 private:
  void bringWindowForward();
  void routeAfterNextFrame(QString payload);
  std::optional<QString> takePendingBackgroundTapPayload();
  QCoro::Task<> processTappedNotificationAfterLaunch();
  QCoro::Task<> handleNotificationPayloadEntityString(QString payload);
  QCoro::Task<> selectChatFromPayload(NotificationPayloadEntity payload);
  QCoro::Task<> openChatFromPushPayloadWithRetry(PushNotificationTapPayloadEntity payload);
  QCoro::Task<bool> tryOpenChatFromPushPayload(PushNotificationTapPayloadEntity payload);
  QCoro::Task<bool> openChannelFromPushPayload(PushNotificationTapPayloadEntity payload);
  QCoro::Task<bool> openChatByMessageId(qint64 messageId, std::optional<QString> topic);
  static QCoro::Task<> ensureBackgroundPluginInitialized();

  std::shared_ptr<DesktopNotifier> notifier_;
  std::shared_ptr<MessengerCubit> messengerCubit_;
  std::shared_ptr<OrganizationsCubit> organizationsCubit_;
  std::shared_ptr<GetMessageByIdUseCase> getMessageById_;
  std::shared_ptr<PreferenceStore> preferences_;
  std::shared_ptr<AppWindow> window_;
  std::chrono::milliseconds pushTapRetryDelay_ = kPushTapRetryDelay;
};
