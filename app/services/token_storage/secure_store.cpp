#include "services/token_storage/secure_store.h"

#include "core/async/signal_wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDebug>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct JobDeleter {
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <class J>
std::unique_ptr<J, JobDeleter> makeJob(const QString& service, const QString& key) {
  std::unique_ptr<J, JobDeleter> job(new J(service));
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

QCoro::Task<> run(QKeychain::Job* job) {
  auto finished = awaitSignal(job, &QKeychain::Job::finished);
  job->start();
  co_await std::move(finished);
}

QCoro::Task<QDBusMessage> secretServiceCall(QDBusMessage request) {
  QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(request);
  if (!call.isFinished()) {
    QDBusPendingCallWatcher watcher(call);
    auto finished = awaitSignal(&watcher, &QDBusPendingCallWatcher::finished);
    co_await std::move(finished);
  }
  co_return call.reply();
}

using Attributes = QMap<QString, QString>;

// The Secret Service's search for the entry of `key`: its answer lists the unlocked
// and the locked items found.
QDBusMessage searchItems(const QString& service, const QString& key) {
  qDBusRegisterMetaType<Attributes>();
  QDBusMessage search = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
  search << QVariant::fromValue(Attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}});
  return search;
}

// Whether the next read of a locked entry may show the unlock prompt.
bool unlockPromptAllowed = true;

}  // namespace

void SecureStore::allowUnlockPrompt() { unlockPromptAllowed = true; }

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
#if defined(Q_OS_LINUX)
  // Reading a locked entry asks the user to unlock the keyring: only the first
  // such read of a start or of a Retry does; the others fail as locked.
  bool foundLocked = false;
  {
    auto search = secretServiceCall(searchItems(service_, key));
    const QDBusMessage found = co_await std::move(search);
    if (found.type() == QDBusMessage::ReplyMessage && found.arguments().size() >= 2 &&
        qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)).isEmpty() &&
        !qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1)).isEmpty()) {
      if (!unlockPromptAllowed) throw SecureStoreException("Secure store read failed: the keyring is locked");
      unlockPromptAllowed = false;
      foundLocked = true;
    }
  }
#endif
  // A second read is for an entry listed after a first read said "not found": the
  // keyring was unlocked, or the entry written, meanwhile.
  for (int attempt = 0;; ++attempt) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) {
#if defined(Q_OS_LINUX)
      // A locked keyring whose unlock prompt was dismissed reads as "not found":
      // the entry is there all the same, and must not count as missing. The entry
      // found locked before the read decides, as the keyring may have been
      // unlocked since; otherwise a search now tells a missing entry from one the
      // keyring would not give.
      if (foundLocked) throw SecureStoreException("Secure store read failed: the keyring is locked");
      auto search = secretServiceCall(searchItems(service_, key));
      const QDBusMessage found = co_await std::move(search);
      if (found.type() == QDBusMessage::ReplyMessage && found.arguments().size() >= 2) {
        const bool unlocked = !qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)).isEmpty();
        const bool locked = !qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1)).isEmpty();
        if (unlocked && attempt == 0) continue;
        if (unlocked || locked) throw SecureStoreException("Secure store read failed: the keyring did not give the entry");
      }
#endif
      co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
      throw SecureStoreException("Secure store read failed: " + job->errorString().toStdString());
    }
    co_return job->textData();
  }
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
  auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
  job->setTextData(value);
  co_await run(job.get());
  if (job->error() != QKeychain::NoError) {
    throw SecureStoreException("Secure store write failed: " + job->errorString().toStdString());
  }
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
  co_await run(job.get());
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
    throw SecureStoreException("Secure store delete failed: " + job->errorString().toStdString());
  }
}

QCoro::Task<> KeychainSecureStore::label(QString key, QString label) {
#if defined(Q_OS_LINUX)
  // QtKeychain names every entry after the service; the Secret Service lets
  // the label change without touching the attributes the entry is found by.
  const QString service = QStringLiteral("org.freedesktop.secrets");
  const QDBusMessage search = searchItems(service_, key);
  const QDBusMessage found = co_await secretServiceCall(search);
  if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty()) {
    qWarning().noquote() << "Secure store: cannot find the entry to name:" << found.errorMessage();
    co_return;
  }
  const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
  for (const QDBusObjectPath& item : unlocked) {
    QDBusMessage set = QDBusMessage::createMethodCall(service, item.path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
        << QVariant::fromValue(QDBusVariant(label));
    const QDBusMessage answer = co_await secretServiceCall(set);
    if (answer.type() != QDBusMessage::ReplyMessage)
      qWarning().noquote() << "Secure store: cannot name an entry:" << answer.errorMessage();
  }
#else
  Q_UNUSED(key);
  Q_UNUSED(label);
  co_return;
#endif
}

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key) {
  const auto it = entries_.constFind(key);
  if (it == entries_.constEnd()) co_return std::nullopt;
  co_return *it;
}

QCoro::Task<> InMemorySecureStore::write(QString key, QString value) {
  entries_.insert(key, value);
  co_return;
}

QCoro::Task<> InMemorySecureStore::remove(QString key) {
  entries_.remove(key);
  co_return;
}
