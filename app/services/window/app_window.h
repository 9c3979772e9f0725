#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>

// The application's main window as the services see it: bring it forward, and
// run work once the next frame has been drawn. Until a window is attached the
// window operations do nothing and frame callbacks wait for it.
class AppWindow : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  void attach(QQuickWindow* window);
  QQuickWindow* window() const { return window_; }

  virtual bool isMinimized() const;
  virtual void restore();
  virtual void show();
  virtual void focus();

  // Runs `callback` on the UI thread after the next frame of the attached
  // window has been drawn (the first frame of a window attached later), never
  // before.
  virtual void addPostFrameCallback(std::function<void()> callback);

  // Asked when the window is about to close, before any filter of the window
  // itself sees the close; false keeps it open.
  void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void requestFrame();
  void runCallbacks();

  QPointer<QQuickWindow> window_;
  QPointer<QObject> watched_;
  QList<std::function<void()>> callbacks_;
  std::function<bool()> closeGuard_;
  bool applicationFiltered_ = false;
  QMetaObject::Connection frameConnection_;
  // Frame signals already queued under an earlier connection are ignored.
  quint64 frameGeneration_ = 0;
};

// The process-wide main window, attached by the application's entry.
std::shared_ptr<AppWindow> mainAppWindow();
