/*
 * Chooses the notification backend when it is created; the null one completes each call at once,
 * without effect.
 */
#include "services/notifications/desktop_notifier.h"

#include "services/notifications/freedesktop_notifier.h"

#include <QDBusConnection>

QCoro::Task<> NullDesktopNotifier::initialize(NotificationInitSettings, TapHandler) {
  co_return;
}

QCoro::Task<> NullDesktopNotifier::show(DesktopNotification) {
  co_return;
}

void NullDesktopNotifier::cancel(qint64) {}

QCoro::Task<std::optional<QString>> NullDesktopNotifier::launchPayload() {
  co_return std::nullopt;
}

std::shared_ptr<DesktopNotifier> createDesktopNotifier() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // A connected bus does not prove that a notification service answers; initialize finds that out
  // and throws.
  if (bus.isConnected()) return std::make_shared<FreedesktopNotifier>(bus);
  return std::make_shared<NullDesktopNotifier>();
}
