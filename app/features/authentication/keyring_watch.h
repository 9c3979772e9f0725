#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QDBusObjectPath;
class QDBusServiceWatcher;

// While the keyring cannot be read, asks for another try when it may have come:
// the Secret Service appears on the session bus or changes a collection (an
// unlock), and on a timer that waits longer after each try.
class KeyringWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kFirstWait{2000};
  static constexpr std::chrono::milliseconds kLongestWait{60000};

  explicit KeyringWatch(std::function<void()> retry, QObject* parent = nullptr);

  // Starts watching, or, when watching already, waits twice as long as last time.
  void start();
  void stop();
  bool isWatching() const { return watching_; }

 private Q_SLOTS:
  void onCollectionChanged(const QDBusObjectPath& collection);

 private:
  void fire();

  std::function<void()> retry_;
  QDBusServiceWatcher* service_ = nullptr;
  QTimer timer_;
  std::chrono::milliseconds wait_ = kFirstWait;
  bool watching_ = false;
};
