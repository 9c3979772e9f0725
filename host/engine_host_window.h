/*
 * Declares a window whose controller exists only from AfterCreate to BeforeDestroy, so
 * controller() can return null.
 */
#pragma once

// The main window: hosts the engine's view as its content.

#include "engine_client/view_controller.h"
#include "win32_window.h"

#include <memory>

class EngineHostWindow : public Win32Window {
 public:
  explicit EngineHostWindow(const EngineProject& project);
  ~EngineHostWindow() override;

  ViewController* controller() const { return controller_.get(); }

 protected:
  bool AfterCreate() override;
  void BeforeDestroy() override;
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // An own copy, since AfterCreate reads it after the constructor has returned.
  EngineProject project_;
  std::unique_ptr<ViewController> controller_;
};
