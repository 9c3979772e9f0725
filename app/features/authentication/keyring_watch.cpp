/*
 * Listens on the session bus for signs that the keyring may be readable and then calls the retry
 * callback. The service's appearance leads straight to fire(), while a collection signal first
 * asks for the collection's lock state. The watching_ flag makes start() and stop() repeatable and
 * silences late replies.
 */
#include "features/authentication/keyring_watch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kPath = QStringLiteral("/org/freedesktop/secrets");
const QString kInterface = QStringLiteral("org.freedesktop.Secret.Service");

}  // namespace

KeyringWatch::KeyringWatch(std::function<void()> retry, QObject* parent) : QObject(parent), retry_(std::move(retry)) {}

void KeyringWatch::start() {
  if (watching_) return;
  watching_ = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  service_ = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForRegistration, this);
  connect(service_, &QDBusServiceWatcher::serviceRegistered, this, &KeyringWatch::fire);
  // The signature text in SLOT is matched at run time, so it must agree with the slot's
  // declaration and with the disconnect in stop().
  for (const char* signal : {"CollectionChanged", "CollectionCreated"}) {
    bus.connect(kService, kPath, kInterface, QString::fromLatin1(signal), this,
                SLOT(onCollectionChanged(QDBusObjectPath)));
  }
}

void KeyringWatch::stop() {
  if (!watching_) return;
  watching_ = false;
  // Deleting the watcher also ends its connection; the pointer is null when start() found no bus,
  // and deleting null does nothing.
  delete service_;
  service_ = nullptr;
  QDBusConnection bus = QDBusConnection::sessionBus();
  for (const char* signal : {"CollectionChanged", "CollectionCreated"}) {
    bus.disconnect(kService, kPath, kInterface, QString::fromLatin1(signal), this,
                   SLOT(onCollectionChanged(QDBusObjectPath)));
  }
}

void KeyringWatch::onCollectionChanged(const QDBusObjectPath& collection) {
  // Only an unlocked collection is worth a read; asking its state prompts no one.
  QDBusMessage get = QDBusMessage::createMethodCall(kService, collection.path(),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
  // The reply arrives without blocking the event loop. The watcher is a child of this object, so
  // destroying the object drops the pending reply.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    // An error counts like a locked collection: no retry now, and the next signal asks again.
    if (reply.isError() || reply.value().variant().toBool()) return;
    fire();
  });
}

void KeyringWatch::fire() {
  // Checked again because a lock-state reply can arrive after stop(); calling an empty
  // std::function would throw.
  if (watching_ && retry_) retry_();
}
