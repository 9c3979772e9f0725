#pragma once

// A D-Bus daemon of the test's own and, on it when asked, a Secret Service
// (gnome-keyring) whose files live in a folder of the test's own: locking or
// stopping that keyring touches no other test's and never the user's. The bus
// listens on a socket file (not an abstract one), so a program started in a
// network namespace of its own reaches it too.

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace testing_support {

class PrivateSession {
 public:
  struct Options {
    // Services the bus may start on demand (their .service files); none when empty.
    QString serviceDir;
    // The environment of the bus (and what it starts) and of the keyring;
    // XDG_RUNTIME_DIR is always the session's own runtime folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The keyring's password, as the desktop's unlock prompt takes it.
    QByteArray keyringPassword = "private-session";
  };

  // Starts the bus; address() is empty when it did not start. No keyring runs yet.
  PrivateSession();
  explicit PrivateSession(Options options);
  ~PrivateSession();
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

  QString address() const { return address_; }
  // The session's runtime folder (XDG_RUNTIME_DIR of what runs on it).
  QString runtimeDir() const;
  // The test's own connection to the bus.
  QDBusConnection connection() const;

  // Starts the keyring, unlocked; true once its Secret Service is on the bus.
  bool startKeyring();
  // Stops it; returns once its Secret Service is gone from the bus.
  void stopKeyring();
  bool keyringRunning() const;
  // Locks it as the desktop does after a while; true once it is locked.
  bool lockKeyring();
  // Unlocks it with its password, as the user does in the desktop's prompt; true once unlocked.
  bool unlockKeyring();
  // Whether the keyring is locked; nothing when the Secret Service does not say.
  std::optional<bool> keyringLocked() const;
  // Files a value as QtKeychain does (attributes user = key, server = service), with secret-tool.
  bool storeSecret(const QString& service, const QString& key, const QByteArray& value);
  // The value filed under that key; nothing when there is none or the keyring does not answer.
  std::optional<QByteArray> lookUpSecret(const QString& service, const QString& key);

 private:
  QProcessEnvironment keyringEnvironment() const;
  bool runSecretTool(const QStringList& arguments, const QByteArray& input, QByteArray* output);

  Options options_;
  QTemporaryDir folder_;
  QProcess bus_;
  QProcess keyring_;
  QString address_;
  QString connectionName_;
};

}  // namespace testing_support
