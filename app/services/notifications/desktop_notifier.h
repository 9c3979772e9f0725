#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the notification service is started with. Only the Windows toast values
// mean anything to a desktop backend; the Android icon is kept for a mobile one.
struct NotificationInitSettings {
  QString windowsAppName = QStringLiteral("Tavrel");
  QString windowsAppUserModelId = QStringLiteral("Com.Korvane.Tavrel");
  // The GUID under which Windows registers the application's toast activator.
  QString windowsToastActivatorId = QStringLiteral("4c1dc691-5ece-47c8-ba3a-0b3a7684b1cc");
  QString androidSmallIcon = QStringLiteral("@mipmap/ic_launcher");
};

enum class NotificationDisplayDuration { shortDuration, longDuration };

// One notification. `id` is ours (a message id); showing another with the same
// id replaces it.
struct DesktopNotification {
  qint64 id = 0;
  QString title;
  QString body;
  QString payload;
  NotificationDisplayDuration duration = NotificationDisplayDuration::shortDuration;
};

// The desktop's notification service: shows and withdraws notifications and
// reports a tap with the payload of the tapped notification. One instance per
// process is shared by everything that notifies.
class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  using TapHandler = std::function<void(const QString& payload)>;

  using QObject::QObject;

  // Connects to the service and keeps `onTap` for taps from now on. Fails when
  // no service answers; show and cancel then do nothing.
  virtual QCoro::Task<> initialize(NotificationInitSettings settings, TapHandler onTap) = 0;
  // Completes once the service has taken the notification.
  virtual QCoro::Task<> show(DesktopNotification notification) = 0;
  // Withdraws the notification shown under `id`, if any. Does not wait.
  virtual void cancel(qint64 id) = 0;
  // The payload of the notification whose tap launched the process, if any.
  virtual QCoro::Task<std::optional<QString>> launchPayload() = 0;
};

// Shows nothing; for a desktop without a notification service.
class NullDesktopNotifier : public DesktopNotifier {
  Q_OBJECT

 public:
  using DesktopNotifier::DesktopNotifier;

  QCoro::Task<> initialize(NotificationInitSettings settings, TapHandler onTap) override;
  QCoro::Task<> show(DesktopNotification notification) override;
  void cancel(qint64 id) override;
  QCoro::Task<std::optional<QString>> launchPayload() override;
};

// The freedesktop notification service of the session bus when there is a
// session bus, else the null backend.
std::shared_ptr<DesktopNotifier> createDesktopNotifier();
