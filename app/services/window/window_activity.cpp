/*
 * Reports that windows get activated if one has focus at construction, or else from the first
 * focus change that names a window; after that it stops listening and the answer stays true. C++
 * and QML share one instance.
 */
#include "services/window/window_activity.h"

#include <QGuiApplication>
#include <QWindow>

#include <memory>

WindowActivity::WindowActivity(QObject* parent) : QObject(parent) {
  activates_ = QGuiApplication::focusWindow() != nullptr;
  if (activates_) return;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  // Shared with the lambda, which needs the connection to end it but is created before connect
  // returns it.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(app, &QGuiApplication::focusWindowChanged, this, [this, connection](QWindow* window) {
    if (!window) return;
    disconnect(*connection);
    activates_ = true;
    Q_EMIT activatesChanged();
  });
}

WindowActivity* WindowActivity::instance() {
  static WindowActivity* activity = new WindowActivity(nullptr);
  return activity;
}

WindowActivity* WindowActivity::create(QQmlEngine*, QJSEngine*) {
  QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
  return instance();
}
