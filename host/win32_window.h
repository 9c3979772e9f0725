#pragma once

// The base of the host's top-level window: a window of the class
// APP_HOST_WIN32_WINDOW scaled to its monitor's DPI, with one child window as
// its content.

#include "win32/win32_types.h"

#include <cstdint>

inline constexpr const WCHAR* kHostWindowClassName = W32TEXT("APP_HOST_WIN32_WINDOW");

class Win32Window {
 public:
  struct Point {
    std::int32_t x;
    std::int32_t y;
  };
  struct Size {
    std::int32_t width;
    std::int32_t height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden, at the origin and size given in logical pixels
  // (units of 96 DPI). True when the window exists and AfterCreate succeeded.
  bool CreateHostWindow(const WString& title, const Point& origin, const Size& size);
  // Shows the window in its normal state; the system's answer.
  bool ShowNormal();
  // Whether the window's destruction posts the quit message.
  void SetExitOnClose(bool exitOnClose);
  RECT ClientArea();
  // Adopts the child as the content filling the client area.
  void AttachContent(HWND child);
  // Destroys the window if it still exists; unregisters the class after the last window object.
  void TearDown();

  HWND GetHandle() const { return window_; }
  HWND GetContent() const { return child_; }

  // The procedure of the window class.
  static LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual bool AfterCreate();
  virtual void BeforeDestroy();

 private:
  bool exitOnClose_ = false;
  HWND window_ = nullptr;
  HWND child_ = nullptr;
};

// Gives the window a dark title bar when the user's apps use the dark theme.
void ApplyTitleBarTheme(HWND window);

// Process-wide: the number of live Win32Window objects.
int LiveWindowCount();
// Process-wide: whether APP_HOST_WIN32_WINDOW is registered.
bool WindowClassRegistered();
