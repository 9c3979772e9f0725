/*
 * Keeps one process per profile by means of a lock file and a local socket. The lock alone decides
 * who owns the profile; the socket only carries the request to raise the window. The owner calls
 * claim() and then needs a running event loop for accept() to serve requests, while a process
 * whose claim() failed calls askToRaise(), which blocks and needs no loop.
 */
#include "linux/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QQuickView>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr char kRaise[] = "raise\n";

}  // namespace

SingleInstance::SingleInstance(QString profileFolder, QObject* parent)
    : QObject(parent), profile_(QDir(profileFolder).absolutePath()) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

// Members go in reverse order, so the server closes its socket before the lock is released, and a
// successor cannot be listening yet.
SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& profileFolder) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  // Hashing gives a name of fixed length, 16 hex digits or 64 bits, because the path of a local
  // socket may only be about a hundred bytes long. Both processes must pass the same folder to
  // meet at the same name.
  const QByteArray key = QCryptographicHash::hash(QDir(profileFolder).absolutePath().toUtf8(),
                                                  QCryptographicHash::Sha256)
                             .toHex()
                             .left(16);
  return QDir(folder).filePath(QStringLiteral("tavrel-%1.socket").arg(QString::fromLatin1(key)));
}

// Returns false only when another process holds the lock. Folder or file errors give true with
// lock_ still empty, so the program runs unguarded and does not listen.
bool SingleInstance::claim() {
  if (lock_) return true;
  if (!QDir().mkpath(profile_)) {
    qWarning().noquote() << "tavrel: cannot create the profile folder" << profile_;
    return true;  // nothing to share: run without the guard
  }
  auto lock = std::make_unique<QLockFile>(QDir(profile_).filePath(QStringLiteral("instance.lock")));
  // Only a lock whose process is gone counts as stale, however old it is.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    if (lock->error() == QLockFile::LockFailedError) return false;
    qWarning().noquote() << "tavrel: cannot write the lock file in" << profile_;
    return true;
  }
  lock_ = std::move(lock);

  // Only the lock's holder may come this far: removing the socket earlier could cut off a running
  // owner.
  const QString name = serverName(profile_);
  // A socket left by a process that crashed; the lock says no one listens on it.
  QLocalServer::removeServer(name);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name))
    qWarning().noquote() << "tavrel: a second start cannot reach this one:" << server_.errorString();
  return true;
}

void SingleInstance::accept() {
  // One signal may stand for several waiting connections, so take them until none is left.
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A request is one short line; anything longer is not ours.
      if (socket->bytesAvailable() > 64) {
        socket->abort();
        return;
      }
      // A request may arrive in pieces; wait for the next readyRead until the newline is there.
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine();
      socket->disconnectFromServer();
      if (line == kRaise) Q_EMIT raiseRequested();
    });
  }
}

// True means that the request was written, not that a window came forward. A timeout of 0 gives
// false without a try.
bool SingleInstance::askToRaise(int timeoutMs) const {
  const QString name = serverName(profile_);
  const QDeadlineTimer deadline(timeoutMs);
  // The first process may hold the lock a moment before it listens.
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(name);
    // One try lasts 500 ms at most, or what is left of the deadline, and at least 1 ms.
    if (socket.waitForConnected(qMax<qint64>(1, qMin<qint64>(500, deadline.remainingTime())))) {
      socket.write(kRaise);
      const bool sent = socket.waitForBytesWritten(qMax<qint64>(1, deadline.remainingTime()));
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
      return sent;
    }
    QThread::msleep(100);
  }
  return false;
}

void RaiseMainWindow() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    auto* view = qobject_cast<QQuickView*>(window);
    // Views with a transient parent belong to another window and are left alone.
    if (!view || view->transientParent()) continue;
    if (view->windowStates() & Qt::WindowMinimized)
      view->showNormal();
    else if (!view->isVisible())
      continue;
    view->raise();
    view->requestActivate();
  }
}
