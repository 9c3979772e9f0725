#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class OrganizationsCubit;

// The splash screen's decision: once the delay is over and the stored
// organizations have been read, where to go: the address entry when there are
// none, the messenger otherwise. A list still unread a fallback time after the
// delay is logged as an error and sends the user to the address entry.
// Decides once; nothing after destruction.
class SplashController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* organizations READ organizations WRITE setOrganizations NOTIFY organizationsChanged)
  Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
  Q_PROPERTY(int fallbackDelay READ fallbackDelay WRITE setFallbackDelay NOTIFY fallbackDelayChanged)

 public:
  static inline const QString pasteBaseUrlRoute = QStringLiteral("/paste-base-url");
  static inline const QString messengerRoute = QStringLiteral("/messenger");

  explicit SplashController(QObject* parent = nullptr);

  QObject* organizations() const;
  void setOrganizations(QObject* organizations);
  int delay() const { return delay_; }
  void setDelay(int milliseconds);
  int fallbackDelay() const { return fallback_.interval(); }
  void setFallbackDelay(int milliseconds);

  // Starts the wait; a second call does nothing.
  Q_INVOKABLE void start();

 Q_SIGNALS:
  void organizationsChanged();
  void delayChanged();
  void fallbackDelayChanged();
  void finished(const QString& route);
  // The home will follow the splash: its first loads have begun.
  void homeExpected();

 private:
  void tryDecide();
  // With organizations stored and the selected one signed in, the home's first
  // loads begin now, so the chats are there when the splash ends.
  void warmUpHome();
  void decide(const QString& route);

  QPointer<OrganizationsCubit> organizations_;
  QMetaObject::Connection organizationsConnection_;
  QMetaObject::Connection authConnection_;
  bool warmedUp_ = false;
  QTimer timer_;
  QTimer fallback_;
  int delay_ = 3000;
  bool started_ = false;
  bool delayOver_ = false;
  bool decided_ = false;
};
