#include "services/window/app_window.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QQuickWindow>

#include <exception>

void AppWindow::attach(QQuickWindow* window) {
  if (window_ == window) return;
  QObject::disconnect(frameConnection_);
  frameConnection_ = {};
  window_ = window;
  watched_ = window;
  // On the application, whose filters come before any of the window's own: a host's
  // filter that turns a close into a message of its own would otherwise pass the guard by.
  if (!applicationFiltered_ && QCoreApplication::instance()) {
    QCoreApplication::instance()->installEventFilter(this);
    applicationFiltered_ = true;
  }
  if (!callbacks_.isEmpty()) requestFrame();
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
  // Compared as a plain QObject: while the window is being destroyed it is no
  // longer a QQuickWindow, and reading window_ would cast it to one.
  if (event->type() == QEvent::Close && watched == watched_.data() && closeGuard_ && !closeGuard_()) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool AppWindow::isMinimized() const {
  return window_ && window_->windowStates().testFlag(Qt::WindowMinimized);
}

void AppWindow::restore() {
  if (!isMinimized()) return;
  // Back to the state it had before it was minimised (maximised, full screen or normal).
  window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
  if (!window_->isVisible()) window_->setVisible(true);
}

void AppWindow::show() {
  if (window_ && !window_->isVisible()) window_->show();
}

void AppWindow::focus() {
  if (!window_) return;
  window_->raise();
  window_->requestActivate();
}

void AppWindow::addPostFrameCallback(std::function<void()> callback) {
  if (!callback) return;
  callbacks_.append(std::move(callback));
  requestFrame();
}

void AppWindow::requestFrame() {
  if (!window_) return;
  if (!frameConnection_) {
    // frameSwapped may come from the render thread; run the callbacks on ours.
    const quint64 generation = ++frameGeneration_;
    frameConnection_ = connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this, generation] {
          if (generation == frameGeneration_) runCallbacks();
        },
        Qt::QueuedConnection);
  }
  window_->update();
}

void AppWindow::runCallbacks() {
  QObject::disconnect(frameConnection_);
  frameConnection_ = {};
  ++frameGeneration_;
  // Callbacks added from here on wait for the following frame.
  const QList<std::function<void()>> due = std::exchange(callbacks_, {});
  QPointer<AppWindow> self(this);
  for (const auto& callback : due) {
    try {
      callback();
    } catch (const std::exception& e) {
      qWarning() << "AppWindow: post-frame callback failed:" << e.what();
    } catch (...) {
      qWarning() << "AppWindow: post-frame callback failed";
    }
    if (!self) return;
  }
  if (!callbacks_.isEmpty()) requestFrame();
}

std::shared_ptr<AppWindow> mainAppWindow() {
  static const std::shared_ptr<AppWindow> instance = std::make_shared<AppWindow>();
  return instance;
}
