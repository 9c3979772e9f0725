#include "features/authentication/keyring_watch.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

#include <algorithm>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kPath = QStringLiteral("/org/freedesktop/secrets");
const QString kInterface = QStringLiteral("org.freedesktop.Secret.Service");

}  // namespace

KeyringWatch::KeyringWatch(std::function<void()> retry, QObject* parent) : QObject(parent), retry_(std::move(retry)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &KeyringWatch::fire);
}

void KeyringWatch::start() {
  if (!watching_) {
    watching_ = true;
    wait_ = kFirstWait;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      service_ = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForRegistration, this);
      connect(service_, &QDBusServiceWatcher::serviceRegistered, this, &KeyringWatch::fire);
      for (const char* signal : {"CollectionChanged", "CollectionCreated"}) {
        bus.connect(kService, kPath, kInterface, QString::fromLatin1(signal), this,
                    SLOT(onCollectionChanged(QDBusObjectPath)));
      }
    }
  } else {
    wait_ = std::min(wait_ * 2, kLongestWait);
  }
  timer_.start(wait_);
}

void KeyringWatch::stop() {
  if (!watching_) return;
  watching_ = false;
  timer_.stop();
  delete service_;
  service_ = nullptr;
  QDBusConnection bus = QDBusConnection::sessionBus();
  for (const char* signal : {"CollectionChanged", "CollectionCreated"}) {
    bus.disconnect(kService, kPath, kInterface, QString::fromLatin1(signal), this,
                   SLOT(onCollectionChanged(QDBusObjectPath)));
  }
}

void KeyringWatch::onCollectionChanged(const QDBusObjectPath&) { fire(); }

void KeyringWatch::fire() {
  if (watching_ && retry_) retry_();
}
