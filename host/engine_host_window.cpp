/*
 * Ties the engine's life to that of the native window: AfterCreate builds the controller and
 * attaches its view, and BeforeDestroy takes it down before the base class does its part. The
 * window is shown by the next-frame callback, not on creation. Messages go to the engine first and
 * reach Win32Window only when it gave no answer.
 */
#include "engine_host_window.h"

#include "native_plugins.h"

EngineHostWindow::EngineHostWindow(const EngineProject& project) : project_(project) {}

EngineHostWindow::~EngineHostWindow() { controller_.reset(); }

bool EngineHostWindow::AfterCreate() {
  if (!Win32Window::AfterCreate()) return false;

  const RECT frame = ClientArea();
  controller_ = std::make_unique<ViewController>(frame.right - frame.left, frame.bottom - frame.top,
                                                 project_);
  // A controller without engine or view is still held here; BeforeDestroy or the destructor
  // releases it.
  if (!controller_->engine() || !controller_->view()) return false;

  RegisterNativePlugins(controller_->engine());
  AttachContent(controller_->NativeWindow());
  controller_->SetNextFrameCallback([this] { ShowNormal(); });
  // The first frame may have come before the callback was set.
  controller_->ForceRedraw();
  return true;
}

void EngineHostWindow::BeforeDestroy() {
  if (controller_) {
    // Cleared first: messages sent while the engine shuts down find no controller.
    auto controller = std::move(controller_);
    controller.reset();
  }
  Win32Window::BeforeDestroy();
}

LRESULT EngineHostWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (controller_) {
    if (const auto result = controller_->HandleTopLevelWindowProc(window, message, wParam, lParam))
      return *result;
  }
  // Tested again because messages also arrive with no controller, before AfterCreate has made it
  // or after BeforeDestroy took it.
  if (message == WM_FONTCHANGE && controller_) controller_->ReloadSystemFonts();
  return Win32Window::HandleMessage(window, message, wParam, lParam);
}
