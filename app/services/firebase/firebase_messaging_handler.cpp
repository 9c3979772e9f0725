/*
 * Handles pushed messages and taps on their notifications. A background message either cancels the
 * listed notifications or is decoded, matched to an organization and shown; a tap is stored in the
 * preferences and then offered to the local notifications service. Services come from the shared
 * container, and both handlers catch standard exceptions and log them, so a payload that cannot be
 * decoded does not reach the caller as an error.
 */
#include "services/firebase/firebase_messaging_handler.h"

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "data/notifications/dto/push_data_dto.h"
#include "domain/notifications/entities/payload_values.h"
#include "domain/notifications/entities/push_notification_tap_payload_entity.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "services/firebase/firebase_service.h"
#include "services/notifications/local_notifications_service.h"

#include <QDebug>

QCoro::Task<qint64> resolveOrganizationIdByRealmUrl(std::shared_ptr<GetOrganizationIdByUrlUseCase> lookup,
                                                    QString realmUrl, qint64 fallback) {
  std::optional<qint64> id;
  // Without a lookup, or when it throws, id stays empty and the selection below takes over.
  if (lookup) {
    try {
      auto task = lookup->call(realmUrl.trimmed());
      id = co_await std::move(task);
    } catch (const std::exception& e) {
      qDebug() << "Organization lookup by realm address failed:" << e.what();
    }
  }
  // With organization 3 selected and a fallback of -1, a match on 7 gives 7 and no match gives 3;
  // with nothing selected either, the result is -1.
  co_return id.value_or(AppConstants::selectedOrganizationId.value_or(fallback));
}

QCoro::Task<> firebaseMessagingBackgroundHandler(PushMessage message,
                                                 std::shared_ptr<GetOrganizationIdByUrlUseCase> lookup) {
  try {
    auto init = FirebaseService::initialize();
    co_await std::move(init);
    auto& container = Container::instance();
    // A lookup passed by the caller wins; if the container has none either, the null pointer is
    // passed on and the resolver skips the search.
    if (!lookup && container.isRegistered<GetOrganizationIdByUrlUseCase>()) {
      lookup = container.get<GetOrganizationIdByUrlUseCase>();
    }
    const QJsonObject& data = message.data;
    if (data.isEmpty()) co_return;
    if (data.value(QStringLiteral("kind")).toString() == QStringLiteral("remove_notification_message")) {
      const QStringList parts = data.value(QStringLiteral("message_ids")).toString().split(QLatin1Char(','));
      for (const QString& part : parts) {
        // Ids are handled in order: "12,x,15" cancels 12, then throws at x, so 15 is not
        // cancelled.
        const std::optional<qint64> id = parseDecimalInteger(part);
        if (!id) throw std::runtime_error("not a message id: " + part.toStdString());
        LocalNotificationsService::cancelBackgroundPushNotification(*id);
      }
      co_return;
    }
    const PushDataDto push = PushDataDto::fromJson(data);
    auto resolve = resolveOrganizationIdByRealmUrl(lookup, push.realmUrl.value_or(QString()), -1);
    const qint64 organizationId = co_await std::move(resolve);
    auto show = LocalNotificationsService::showBackgroundPushNotification(
        push.content, push.senderFullName, push.kind, push.messageId, organizationId, push.senderId, push.streamId,
        push.topic, push.userId);
    co_await std::move(show);
  } catch (const std::exception& e) {
    qWarning() << "Failed to handle background FCM message" << e.what();
  }
}

void notificationTapBackgroundHandler(const QString& payload) {
  if (payload.isEmpty()) return;
  try {
    // A payload that does not decode is dropped before it can replace a stored one.
    if (!tryDecodePayloadMap(payload)) return;
    auto& container = Container::instance();
    std::shared_ptr<PreferenceStore> preferences =
        container.isRegistered<PreferenceStore>() ? container.get<PreferenceStore>() : std::make_shared<PreferenceStore>();
    // Stored before the service is asked to process it, so the payload is kept when no service is
    // registered.
    preferences->setString(QString::fromLatin1(LocalNotificationsService::kPendingTapKey), payload);
    if (container.isRegistered<LocalNotificationsService>()) {
      container.get<LocalNotificationsService>()->processPendingBackgroundTapPayload();
    }
  } catch (const std::exception& e) {
    qWarning() << "Failed to persist notification tap payload from background callback" << e.what();
  }
}
