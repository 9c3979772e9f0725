/*
 * Turns logind's sleep signal and Qt's reachability changes into the one signal resumed(). start()
 * hooks up whichever of the two is available, and offline_ carries the network state from one
 * change to the next, so that only a return from offline counts.
 */
#include "services/real_time/wake_watch.h"

#include <QDBusConnection>

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");

bool isOffline(QNetworkInformation::Reachability reachability) {
  using R = QNetworkInformation::Reachability;
  // A link that reaches only the local network or an intranet counts as offline too; Unknown does
  // not.
  return reachability == R::Disconnected || reachability == R::Local || reachability == R::Site;
}

}  // namespace

WakeWatch::WakeWatch(QObject* parent) : QObject(parent) {}

void WakeWatch::start() {
  if (started_) return;
  started_ = true;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected()) {
    bus.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
  }
  if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    QNetworkInformation* info = QNetworkInformation::instance();
    // Seeds the state, so that starting offline and then going Online already emits resumed().
    offline_ = isOffline(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this, &WakeWatch::onReachability);
  }
}

void WakeWatch::onPrepareForSleep(bool sleeping) {
  if (!sleeping) Q_EMIT resumed();
}

void WakeWatch::onReachability(QNetworkInformation::Reachability reachability) {
  const bool wasOffline = offline_;
  offline_ = isOffline(reachability);
  // Disconnected, then Site, then Online emits once, at the last step, because offline_ stays true
  // through Site.
  if (wasOffline && reachability == QNetworkInformation::Reachability::Online) Q_EMIT resumed();
}
