/*
 * Creates a top-level window and routes its messages to the C++ object that owns it.
 * CreateHostWindow hands `this` to the system; HostWindowProc picks it up in WM_NCCREATE, stores
 * it in the window's user data and from then on passes messages to the virtual HandleMessage.
 * TearDown is the shared way out, reached from the destructor, from WM_DESTROY and before a new
 * window is created. Two plain globals, the count of live objects and the registration flag,
 * decide when the window class is registered and released, so callers must stay on one thread.
 */
#include "win32_window.h"

#include "engine_client/engine_api.h"
#include "win32/win32_api.h"

namespace {

int g_liveWindowCount = 0;
bool g_classRegistered = false;

constexpr WORD kIconResource = 101;

// The cast truncates toward zero: 15 at a scale of 1.5 is 22.5 and becomes 22.
int scaled(std::int32_t value, double scale) { return static_cast<int>(value * scale); }

using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);

}  // namespace

int LiveWindowCount() { return g_liveWindowCount; }

bool WindowClassRegistered() { return g_classRegistered; }

void ApplyTitleBarTheme(HWND window) {
  DWORD lightTheme = 0;
  DWORD size = sizeof(lightTheme);
  const LSTATUS status = Win32().RegGetValueW(
      HKEY_CURRENT_USER, W32TEXT("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      W32TEXT("AppsUseLightTheme"), RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
  // A missing value, or one that is not a DWORD, leaves the title bar as it is.
  if (status != ERROR_SUCCESS) return;
  const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
  Win32().DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

Win32Window::Win32Window() { ++g_liveWindowCount; }

Win32Window::~Win32Window() {
  // The count drops before TearDown so that the last object sees zero there and unregisters the
  // class. Virtual calls made from here no longer reach a derived class, so one that needs its own
  // BeforeDestroy must call TearDown in its own destructor.
  --g_liveWindowCount;
  TearDown();
}

bool Win32Window::CreateHostWindow(const WString& title, const Point& origin, const Size& size) {
  TearDown();

  if (!g_classRegistered) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::HostWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = Win32().GetModuleHandleW(nullptr);
    windowClass.hIcon = Win32().LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hCursor = Win32().LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kHostWindowClassName;
    Win32().RegisterClassW(&windowClass);
    g_classRegistered = true;
  }

  const HMONITOR monitor = Win32().MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  // 96 DPI is scale 1. On a 144 DPI monitor the scale is 1.5, so a 1280 by 720 request creates a
  // 1920 by 1080 window.
  const double scale = Engine().GetDpiForMonitor(monitor) / 96.0;

  const HWND window = Win32().CreateWindowExW(
      0, kHostWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
      scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale), nullptr,
      nullptr, Win32().GetModuleHandleW(nullptr), this);
  if (!window) return false;

  ApplyTitleBarTheme(window);
  // When AfterCreate returns false the call fails, but the window stays until TearDown.
  return AfterCreate();
}

LRESULT CALLBACK Win32Window::HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // This message carries the creation parameter, here the owning object. Messages that arrive
  // earlier find no user data and get the default handling below.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    Win32().SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // The function is looked up at run time, so a system without it just skips the call.
    // FreeLibrary balances the reference taken by LoadLibraryA.
    if (const HMODULE user32 = Win32().LoadLibraryA("User32.dll")) {
      // Through void(*)(): the type that converts to any function type.
      if (const auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(reinterpret_cast<void (*)()>(
              Win32().GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
      Win32().FreeLibrary(user32);
    }
    // Set before CreateWindowExW returns, because handlers that run during creation may already
    // use window_.
    self->window_ = window;
    return Win32().DefWindowProcW(window, message, wParam, lParam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(Win32().GetWindowLongPtrW(window, GWLP_USERDATA)))
    return self->HandleMessage(window, message, wParam, lParam);
  return Win32().DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // Cleared first, so that TearDown does not destroy a window that is already going away.
      window_ = nullptr;
      TearDown();
      if (exitOnClose_) Win32().PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      Win32().SetWindowPos(window, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      if (child_) {
        const RECT area = ClientArea();
        Win32().MoveWindow(child_, area.left, area.top, area.right - area.left,
                           area.bottom - area.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (child_) Win32().SetFocus(child_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;
    default:
      return Win32().DefWindowProcW(window, message, wParam, lParam);
  }
}

bool Win32Window::AfterCreate() { return true; }

void Win32Window::BeforeDestroy() {}

// ShowWindow reports whether the window was visible before, so the first showing of a hidden
// window returns false without having failed.
bool Win32Window::ShowNormal() { return Win32().ShowWindow(window_, SW_SHOWNORMAL) != FALSE; }

void Win32Window::SetExitOnClose(bool exitOnClose) { exitOnClose_ = exitOnClose; }

RECT Win32Window::ClientArea() {
  RECT area{};
  Win32().GetClientRect(window_, &area);
  return area;
}

void Win32Window::AttachContent(HWND child) {
  child_ = child;
  Win32().SetParent(child, window_);
  const RECT area = ClientArea();
  Win32().MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  Win32().SetFocus(child_);
}

// DestroyWindow sends WM_DESTROY before it returns, and that handler calls TearDown again.
// Clearing window_ beforehand makes the nested call skip the destruction. BeforeDestroy still runs
// in both calls, and also when there is no window, so overrides must tolerate repeated calls.
void Win32Window::TearDown() {
  BeforeDestroy();
  if (window_) {
    const HWND window = window_;
    window_ = nullptr;
    Win32().DestroyWindow(window);
  }
  if (g_liveWindowCount == 0) {
    Win32().UnregisterClassW(kHostWindowClassName, nullptr);
    g_classRegistered = false;
  }
}
