#pragma once

#include <QObject>

#include <functional>

class QDBusObjectPath;
class QDBusServiceWatcher;

// While the keyring cannot be read, asks for another try when it may be readable
// now: the Secret Service appears on the session bus, or a collection of it
// changes and is unlocked (its "Locked" property is false). It never polls: a
// keyring that stays locked is not read again until one of these happens.
class KeyringWatch : public QObject {
  Q_OBJECT

 public:
  explicit KeyringWatch(std::function<void()> retry, QObject* parent = nullptr);

  // Starts watching; watching already, does nothing.
  void start();
  void stop();
  bool isWatching() const { return watching_; }

 private Q_SLOTS:
  void onCollectionChanged(const QDBusObjectPath& collection);

 private:
  void fire();

  std::function<void()> retry_;
  QDBusServiceWatcher* service_ = nullptr;
  bool watching_ = false;
};
