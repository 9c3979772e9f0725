#pragma once

// What the web engine of calls needs from the Qt application object, set before
// the object is made: one OpenGL context shared between threads and Qt Quick on
// OpenGL. The web engine itself is not linked; its QML module loads it when a
// call or a service page opens, so a process that opens none never maps it.

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

inline void prepareForWebEngine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const auto api = QQuickWindow::graphicsApi();
  if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  }
}
