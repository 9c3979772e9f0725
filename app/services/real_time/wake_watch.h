#pragma once

#include <QNetworkInformation>
#include <QObject>

// Tells when live connections may hang on a connection that is gone although no
// request has failed yet: the machine woke from sleep (logind's PrepareForSleep
// with false on the system bus) or the network became reachable again (Qt's
// network information). Without a system bus or a network backend it tells less.
class WakeWatch : public QObject {
  Q_OBJECT

 public:
  explicit WakeWatch(QObject* parent = nullptr);

  // Starts watching; watching already, does nothing.
  void start();

 Q_SIGNALS:
  void resumed();

 private Q_SLOTS:
  void onPrepareForSleep(bool sleeping);

 private:
  void onReachability(QNetworkInformation::Reachability reachability);

  bool started_ = false;
  bool offline_ = false;
};
