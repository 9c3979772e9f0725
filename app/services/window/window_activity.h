#pragma once

#include <QObject>
#include <QQmlEngine>

// Whether the desktop activates windows. Most do: then the active window is the
// one the user works in. A desktop without activation (an X server without a
// window manager) never makes a window active by itself; there a shown,
// unminimized window counts as the one in use, until a window is seen active.
class WindowActivity : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool activates READ activates NOTIFY activatesChanged)

 public:
  static WindowActivity* instance();
  static WindowActivity* create(QQmlEngine*, QJSEngine*);

  bool activates() const { return activates_; }

 Q_SIGNALS:
  void activatesChanged();

 private:
  explicit WindowActivity(QObject* parent);
  bool activates_ = false;
};
