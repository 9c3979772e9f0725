/*
 * Starts a single-shot timer when the right button alone goes down in the watched window and emits
 * longPressed if nothing stops it in time. Movement, a release, another button, lost focus or
 * hiding stops it. The filter follows the item from window to window through itemChange().
 */
#include "features/app/secondary_long_press.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>

SecondaryLongPress::SecondaryLongPress(QQuickItem* parent) : QQuickItem(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  connect(&timer_, &QTimer::timeout, this, &SecondaryLongPress::longPressed);
}

// Removes the application-wide filter through the same path as leaving a window.
SecondaryLongPress::~SecondaryLongPress() { watch(nullptr); }

void SecondaryLongPress::setInterval(int milliseconds) {
  if (milliseconds == timer_.interval()) return;
  timer_.setInterval(milliseconds);
  Q_EMIT intervalChanged();
}

void SecondaryLongPress::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) watch(value.window);
  QQuickItem::itemChange(change, value);
}

void SecondaryLongPress::watch(QQuickWindow* window) {
  if (window_ == window) return;
  timer_.stop();
  window_ = window;
  // On the application, not the window: a window's filters installed later (the
  // popup overlay's, once a drawer or popup exists) run first and may take the press.
  if (window_) qApp->installEventFilter(this);
  else qApp->removeEventFilter(this);
}

bool SecondaryLongPress::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // buttons() must be the right button alone: pressing right while left is held does not start
      // the timer.
      if (mouse->button() == Qt::RightButton && mouse->buttons() == Qt::RightButton) {
        pressPoint_ = mouse->position();
        timer_.start();
      } else {
        timer_.stop();
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPointF moved = mouse->position() - pressPoint_;
      // Small jitter is allowed up to the platform's drag distance; beyond it the press counts as
      // a drag.
      if (timer_.isActive() && moved.manhattanLength() > QGuiApplication::styleHints()->startDragDistance())
        timer_.stop();
      break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::FocusOut:
    case QEvent::Hide:
      timer_.stop();
      break;
    default:
      break;
  }
  // False lets the event travel on to its usual receivers.
  return false;
}
