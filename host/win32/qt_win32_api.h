#pragma once

// The Win32 stand-in that runs the host for real on Qt. A host window is
// mapped to the engine's top-level view once the view is adopted as its
// content; the view's Qt events come back as the window's messages, and the
// message loop runs Qt's events while it waits.

#include "win32/emulated_win32_api.h"

#include <QPointer>
#include <QWindow>

#include <map>
#include <memory>

// Told about host windows as they come and go (the window-frame component).
class QtWindowObserver {
 public:
  virtual ~QtWindowObserver() = default;
  virtual void windowCreated(HWND window, const WString& className) {}
  virtual void surfaceAttached(HWND window, QWindow* surface) {}
  virtual void windowDestroyed(HWND window) {}
};

class QtWin32Api : public EmulatedWin32Api {
 public:
  static QtWin32Api& instance();

  HMONITOR MonitorFromPoint(POINT point, DWORD flags) override;

  void setObserver(QtWindowObserver* observer) { observer_ = observer; }
  // The Qt window that shows the host window, or null.
  QWindow* surface(HWND window) const;
  // The device pixel ratio that maps the window's pixels to Qt's units.
  qreal pixelRatio(HWND window) const;

 protected:
  bool waitForMessages() override;
  void messagePosted() override;
  void windowCreated(HWND window) override;
  void windowDestroyed(HWND window) override;
  void geometryChanged(HWND window) override;
  void showCommand(HWND window, int command) override;
  void focusRequested(HWND window) override;
  HWND adoptForeign(HWND child, HWND parent) override;
  bool moveForeign(HWND child, int x, int y, int width, int height) override;

 private:
  class SurfaceFilter;
  struct Surface {
    QPointer<QWindow> window;
    std::unique_ptr<SurfaceFilter> filter;
    RECT suggested{};  // the rectangle a DPI change suggests
    bool shown = false;
  };

  QtWin32Api();
  ~QtWin32Api() override;
  static QWindow* qtWindow(HWND handle);
  void applyGeometry(HWND window);
  void takeGeometryFromSurface(HWND window);
  void watchFirstFrame(HWND window, QWindow* surface);

  QtWindowObserver* observer_ = nullptr;
  std::map<HWND, Surface> surfaces_;
  class QEventLoop* waiting_ = nullptr;
  bool applying_ = false;
  bool woken_ = false;
};
