#pragma once

#include "services/notifications/desktop_notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>

#include <coroutine>
#include <memory>

// Notifications through the freedesktop notification service
// ("org.freedesktop.Notifications") on a D-Bus connection. A tap is the
// service's "default" action.
class FreedesktopNotifier : public DesktopNotifier {
  Q_OBJECT

 public:
  explicit FreedesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

  // Throws std::runtime_error with the D-Bus error when the service does not
  // answer; the notifier then stays inert.
  QCoro::Task<> initialize(NotificationInitSettings settings, TapHandler onTap) override;
  // Throws std::runtime_error when the service refuses the notification.
  QCoro::Task<> show(DesktopNotification notification) override;
  void cancel(qint64 id) override;
  // The service never starts the process for a tap.
  QCoro::Task<std::optional<QString>> launchPayload() override;

 private Q_SLOTS:
  void onActionInvoked(uint serverId, const QString& actionKey);
  void onNotificationClosed(uint serverId, uint reason);

 private:
  void closeOnServer(uint serverId);
  void forget(uint serverId);
  // A show's place in its id's line; the next show of the id waits until it is over.
  struct ShowTurn {
    bool over = false;
    std::coroutine_handle<> next;
  };
  // A view of the turn before: the waiting show holds that turn itself.
  struct AwaitTurn {
    ShowTurn* turn;
    bool await_ready() const noexcept { return turn->over; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { turn->next = waiting; }
    void await_resume() const noexcept {}
  };
  void endShow(qint64 id, const std::shared_ptr<ShowTurn>& turn);

  QDBusConnection bus_;
  bool ready_ = false;
  bool subscribed_ = false;
  bool hasActions_ = false;
  bool bodyMarkup_ = false;
  QString appName_;
  TapHandler onTap_;
  QHash<qint64, uint> serverIds_;   // our id -> the service's id
  QHash<uint, qint64> ids_;         // the service's id -> our id
  QHash<uint, QString> payloads_;   // the service's id -> payload
  // Shows still waiting for the service, and the last show ticket that a
  // cancel arriving meanwhile covers.
  quint64 lastTicket_ = 0;
  QHash<qint64, int> inFlight_;
  QHash<qint64, quint64> cancelledUpTo_;
  QHash<qint64, std::shared_ptr<ShowTurn>> lastTurns_;
};
