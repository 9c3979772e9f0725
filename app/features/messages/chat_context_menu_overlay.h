#pragma once

// The one chat context menu of the application, shown over the window at a
// pointer position; showing another removes it at once.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlEngine>

class QQmlComponent;
class QQuickItem;

class ChatContextMenuOverlay : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static ChatContextMenuOverlay* instance();
  static ChatContextMenuOverlay* create(QQmlEngine*, QJSEngine*);

  // Closes any open chat menu, then shows `menu` (a component of the menu's
  // entries) over `context`'s window at `position`, in window coordinates.
  // Nothing is shown when the window has no size yet.
  Q_INVOKABLE void show(QQmlComponent* menu, QQuickItem* context, const QPointF& position);
  // The open menu's card host, or null.
  QObject* current() const;

 public Q_SLOTS:
  // Removes the open chat menu, if any, without its close animation.
  void close();

 private:
  // No default constructor: QML must take the shared instance through create().
  explicit ChatContextMenuOverlay(QObject* parent) : QObject(parent) {}

  QPointer<QQuickItem> entry_;
};
