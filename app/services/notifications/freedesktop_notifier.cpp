/*
 * Shows and withdraws notifications through asynchronous D-Bus calls, translating between the
 * application's ids and those the service assigns. initialize must succeed first; until then show
 * and cancel return at once. Shows of one id run one after another through lastTurns_, and their
 * rising tickets, compared with cancelledUpTo_, tell a show that a cancel overtook it. A
 * successful show fills serverIds_, ids_ and payloads_, which taps and cancels read and forget
 * clears.
 */
#include "services/notifications/freedesktop_notifier.h"

#include "core/async/signal_wait.h"

#include "desktop_entry.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QPointer>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// By the specification this key is invoked by a click on the notification itself; onActionInvoked
// ignores other keys.
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage methodCall(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// Waits for the reply without blocking the event loop.
QCoro::Task<QDBusMessage> awaitReply(QDBusPendingCall call) {
  if (!call.isFinished()) {
    QDBusPendingCallWatcher watcher(call);
    auto finished = awaitSignal(&watcher, &QDBusPendingCallWatcher::finished);
    co_await std::move(finished);
  }
  // Copies of a pending call share their state, so the awaited answer is read from `call`. An
  // error reply is returned too; callers must check the type.
  co_return call.reply();
}

std::runtime_error dbusError(const QString& what, const QDBusMessage& reply) {
  return std::runtime_error(
      QStringLiteral("%1: %2: %3").arg(what, reply.errorName(), reply.errorMessage()).toStdString());
}

// The service may read the body as markup; ours is plain text.
QString escapeMarkup(const QString& text) {
  // Each input character is looked at once; chained replacements could escape the ampersand of an
  // entity just written.
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == QLatin1Char('&')) out += QStringLiteral("&amp;");
    else if (c == QLatin1Char('<')) out += QStringLiteral("&lt;");
    else if (c == QLatin1Char('>')) out += QStringLiteral("&gt;");
    else out += c;
  }
  return out;
}

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject* parent)
    : DesktopNotifier(parent), bus_(std::move(bus)) {}

QCoro::Task<> FreedesktopNotifier::initialize(NotificationInitSettings settings, TapHandler onTap) {
  // The notifier may be destroyed while the coroutine is suspended, so `self` is checked after
  // each wait before any member is touched.
  QPointer<FreedesktopNotifier> self(this);
  QDBusMessage request = methodCall(QStringLiteral("GetCapabilities"));
  QDBusPendingCall call = bus_.asyncCall(request);
  auto waiting = awaitReply(call);
  QDBusMessage reply = co_await std::move(waiting);
  if (!self) co_return;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    throw dbusError(QStringLiteral("Notification service unavailable"), reply);
  }
  // A reply without arguments gives an empty list, which leaves both features off.
  const QStringList capabilities = reply.arguments().value(0).toStringList();
  hasActions_ = capabilities.contains(QStringLiteral("actions"));
  bodyMarkup_ = capabilities.contains(QStringLiteral("body-markup"));
  appName_ = settings.windowsAppName;
  onTap_ = std::move(onTap);
  // A repeated initialize refreshes the capabilities, name and handler but does not subscribe
  // again.
  if (!subscribed_) {
    // SLOT is matched by text at run time: a renamed slot still compiles, but the connection
    // fails.
    const bool taps = bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                   SLOT(onActionInvoked(uint, QString)));
    const bool closes = bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"),
                                     this, SLOT(onNotificationClosed(uint, uint)));
    if (!taps || !closes) qWarning() << "FreedesktopNotifier: cannot follow the notification service's signals";
    subscribed_ = true;
  }
  ready_ = true;
}

QCoro::Task<> FreedesktopNotifier::show(DesktopNotification notification) {
  if (!ready_) co_return;
  QPointer<FreedesktopNotifier> self(this);
  const qint64 id = notification.id;
  // Ticket, count and turn are all registered before the first wait, so the queue follows the
  // order of the calls.
  const quint64 ticket = ++lastTicket_;
  ++inFlight_[id];
  // One Notify of an id at a time, so that a later one names the service's id
  // of the earlier one to replace.
  auto turn = std::make_shared<ShowTurn>();
  // Holding the shared pointer keeps the earlier turn alive while AwaitTurn uses its raw pointer,
  // even after the map entry is replaced.
  const std::shared_ptr<ShowTurn> before = lastTurns_.value(id);
  lastTurns_.insert(id, turn);
  if (before) {
    AwaitTurn waitForTurn{before.get()};
    co_await waitForTurn;
    if (!self) co_return;
  }
  if (ticket <= cancelledUpTo_.value(id, 0)) {
    // Withdrawn while waiting for its turn.
    endShow(id, turn);
    co_return;
  }

  QDBusMessage request = methodCall(QStringLiteral("Notify"));
  QStringList actions;
  // The list alternates key and label. Without action support it stays empty.
  if (hasActions_) actions << kDefaultAction << LocaleSettings::instance().translations().notifications.open;
  QVariantMap hints;
  // Urgency 1 is the specification's normal level, and the hint has to travel as a byte.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
  // The service finds the program's name and icon through its desktop entry.
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(TAVREL_DESKTOP_ID));
  // Order and integer types must match Notify's D-Bus signature. A replaced id of 0 asks for a new
  // notification, and the final -1 leaves the display time to the service.
  request.setArguments({
      appName_,
      QVariant::fromValue<uint>(serverIds_.value(id, 0)),
      QStringLiteral(TAVREL_DESKTOP_ID),
      notification.title,
      bodyMarkup_ ? escapeMarkup(notification.body) : notification.body,
      actions,
      hints,
      QVariant::fromValue<int>(-1),
  });
  QDBusPendingCall call = bus_.asyncCall(request);
  auto waiting = awaitReply(call);
  QDBusMessage reply = co_await std::move(waiting);
  if (!self) co_return;

  // Checked again because a cancel may have arrived during the call, before the id in this reply
  // was known.
  const bool cancelled = ticket <= cancelledUpTo_.value(id, 0);
  // The failure is held back until endShow has run; throwing earlier would leave later shows of
  // this id waiting forever.
  std::optional<std::runtime_error> failure;
  uint serverId = 0;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    failure = dbusError(QStringLiteral("Notification not shown"), reply);
  } else {
    bool ok = false;
    serverId = reply.arguments().value(0).toUInt(&ok);
    if (!ok || serverId == 0) failure = std::runtime_error("Notification not shown: the service gave no id");
  }
  if (!failure && cancelled) {
    // Withdrawn while the service was still taking it.
    closeOnServer(serverId);
    if (serverIds_.value(id, 0) == serverId) forget(serverId);
  } else if (!failure) {
    const uint previous = serverIds_.value(id, 0);
    // The service gave a new id instead of reusing the old one, whose entries would otherwise stay
    // behind.
    if (previous != 0 && previous != serverId) forget(previous);
    // The service may reuse an id. If message 7 still maps to 40 and message 9 now gets 40,
    // cancel(7) would close the notification of 9.
    if (ids_.contains(serverId) && ids_.value(serverId) != id) forget(serverId);
    serverIds_.insert(id, serverId);
    ids_.insert(serverId, id);
    payloads_.insert(serverId, notification.payload);
  }
  endShow(id, turn);
  if (failure) throw *failure;
}

void FreedesktopNotifier::cancel(qint64 id) {
  if (!ready_) return;
  // Marks every show issued so far: with lastTicket_ at 6, waiting tickets 5 and 6 of this id are
  // dropped, while a later 7 is shown. The mark is set only with a show in flight, since endShow
  // is what removes it.
  if (inFlight_.contains(id)) cancelledUpTo_.insert(id, lastTicket_);
  const uint serverId = serverIds_.value(id, 0);
  if (serverId == 0) return;
  closeOnServer(serverId);
  // Forgotten at once, so a second cancel does nothing and the later NotificationClosed finds no
  // entry.
  forget(serverId);
}

QCoro::Task<std::optional<QString>> FreedesktopNotifier::launchPayload() {
  co_return std::nullopt;
}

void FreedesktopNotifier::onActionInvoked(uint serverId, const QString& actionKey) {
  if (actionKey != kDefaultAction || !onTap_) return;
  const auto found = payloads_.constFind(serverId);
  // Ids without a stored payload, such as another program's, are ignored.
  if (found == payloads_.constEnd()) return;
  // Payload and handler are copied because the handler may call back into this object and change
  // payloads_ or onTap_.
  const QString payload = *found;
  const TapHandler handler = onTap_;
  handler(payload);
}

void FreedesktopNotifier::onNotificationClosed(uint serverId, uint) {
  forget(serverId);
}

void FreedesktopNotifier::closeOnServer(uint serverId) {
  QDBusMessage request = methodCall(QStringLiteral("CloseNotification"));
  request.setArguments({QVariant::fromValue<uint>(serverId)});
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(request), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
    if (w->isError()) {
      qWarning().noquote() << "FreedesktopNotifier: cannot withdraw a notification:" << w->error().message();
    }
    // deleteLater is needed because the watcher is still emitting this signal.
    w->deleteLater();
  });
}

void FreedesktopNotifier::endShow(qint64 id, const std::shared_ptr<ShowTurn>& turn) {
  // With the last show of the id over, no ticket is left for the cancel mark to apply to, so both
  // entries go.
  if (--inFlight_[id] == 0) {
    inFlight_.remove(id);
    cancelledUpTo_.remove(id);
  }
  // A later show may have put its own turn here, and that one must stay for the next to queue
  // behind.
  if (lastTurns_.value(id) == turn) lastTurns_.remove(id);
  turn->over = true;
  // The next show of the id goes on its own turn, with what this one has learned.
  if (const std::coroutine_handle<> next = std::exchange(turn->next, {})) postResume(next);
}

void FreedesktopNotifier::forget(uint serverId) {
  const auto found = ids_.constFind(serverId);
  if (found == ids_.constEnd()) return;
  // Copied first, since erasing invalidates `found`.
  const qint64 id = *found;
  ids_.erase(found);
  payloads_.remove(serverId);
  // The message may already be mapped to a newer service id, which must survive.
  if (serverIds_.value(id, 0) == serverId) serverIds_.remove(id);
}
