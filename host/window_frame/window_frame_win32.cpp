// The window-frame component on Windows: the main window is found by its
// class as it is created and loses its system frame.

#include "window_frame/window_frame.h"

#include "win32_window.h"

#include <algorithm>
#include <cwchar>

namespace {

class Win32WindowFrameBackend final : public WindowFrameBackend {
 public:
  void install(unsigned flags) override {
    flags_ = flags;
    // The hook covers only the calling thread, so install has to run on the thread that will
    // create the main window, and before it does. A repeated call updates the flags and keeps the
    // existing hook.
    if (!hook_) hook_ = ::SetWindowsHookExW(WH_CBT, &Win32WindowFrameBackend::onCbt, nullptr, ::GetCurrentThreadId());
  }

  std::optional<LRESULT> handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (window != main_ || !(flags_ & kWindowFrameCustomFrame)) return std::nullopt;
    // Returning 0 with the proposed rectangle unchanged makes all of it client area, which removes
    // the system frame.
    if (message == WM_NCCALCSIZE && wParam) {
      // The client area takes the whole window; a maximised window keeps
      // inside the monitor by the frame it no longer shows.
      if (::IsZoomed(window)) {
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        // Windows places a maximised window beyond the monitor by the frame's thickness. With a
        // frame of 4 and padding of 4, a rectangle from -8 to 1928 shrinks to 0 to 1920. The
        // padding metric has no vertical counterpart, so it serves both axes.
        const int frameX = ::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXPADDEDBORDER);
        const int frameY = ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CXPADDEDBORDER);
        params->rgrc[0].left += frameX;
        params->rgrc[0].right -= frameX;
        params->rgrc[0].top += frameY;
        params->rgrc[0].bottom -= frameY;
      }
      return 0;
    }
    return std::nullopt;
  }

  // Releasing the mouse capture lets the system's move loop take over the pointer, as if the
  // caption had been pressed. SendMessageW returns only when that move has ended.
  void startDrag() override {
    if (!main_) return;
    ::ReleaseCapture();
    ::SendMessageW(main_, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
  }
  void minimize() override {
    if (main_) ::ShowWindow(main_, SW_MINIMIZE);
  }
  void maximize() override {
    if (main_) ::ShowWindow(main_, SW_MAXIMIZE);
  }
  void restore() override {
    if (main_) ::ShowWindow(main_, SW_RESTORE);
  }
  bool isMaximized() override { return main_ && ::IsZoomed(main_); }
  // Posted rather than sent, so the caller returns before the window starts to close.
  void close() override {
    if (main_) ::PostMessageW(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
  }

 private:
  static LRESULT CALLBACK onCbt(int code, WPARAM wParam, LPARAM lParam);

  HHOOK hook_ = nullptr;
  unsigned flags_ = 0;
  HWND main_ = nullptr;
};

Win32WindowFrameBackend& backend() {
  static Win32WindowFrameBackend instance;
  return instance;
}

// HCBT_CREATEWND arrives before the window gets its first messages, and changes to the creation
// structure still take effect. The position written here therefore replaces the one passed to
// CreateWindowExW.
LRESULT CALLBACK Win32WindowFrameBackend::onCbt(int code, WPARAM wParam, LPARAM lParam) {
  Win32WindowFrameBackend& self = backend();
  if (code == HCBT_CREATEWND) {
    const auto window = reinterpret_cast<HWND>(wParam);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (!self.main_ && std::wcscmp(name, kHostWindowClassName) == 0) {
      self.main_ = window;
      // Centre the new window in the work area of the monitor under the pointer.
      CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
      POINT pointer{};
      ::GetCursorPos(&pointer);
      MONITORINFO info{};
      info.cbSize = sizeof(info);
      if (::GetMonitorInfoW(::MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &info)) {
        const RECT& work = info.rcWork;
        // In a work area of 1920 by 1040 at the origin, a 1280 by 720 window lands at 320, 160. A
        // window larger than the area starts at its top-left corner instead of beyond it.
        create->x = work.left + (std::max)(0L, ((work.right - work.left) - create->cx) / 2);
        create->y = work.top + (std::max)(0L, ((work.bottom - work.top) - create->cy) / 2);
      }
    }
  } else if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == self.main_) {
    // Forgetting the handle turns the commands into no-ops and lets the next window of the class
    // become the main one.
    self.main_ = nullptr;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

WindowFrameBackend& PlatformWindowFrameBackend() { return backend(); }
