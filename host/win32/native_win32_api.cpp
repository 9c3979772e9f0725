// The Win32 interface over the system itself.

#include "win32/win32_api.h"

#include <io.h>

#include <cstdio>
#include <iostream>

namespace {

// Passes calls straight to the system and the C runtime, so callers written against Win32Api
// behave as if they had called Windows directly. The object holds no state: results come back
// unchanged, and a system call that reports its cause through GetLastError still does so. The one
// result converted is that of ReopenStream, which becomes a bool. Pairs such as CoInitializeEx and
// CoUninitialize, or LoadLibraryA and FreeLibrary, are not tracked here, so balancing them is up
// to the caller.
class NativeWin32Api final : public Win32Api {
 public:
  // The leading :: matters here and in the forwards below: without it the name would find this
  // member first and the call would recurse until the stack ran out.
  BOOL AttachConsole(DWORD processId) override { return ::AttachConsole(processId); }
  BOOL IsDebuggerPresent() override { return ::IsDebuggerPresent(); }
  BOOL AllocConsole() override { return ::AllocConsole(); }
  // freopen_s returns an error number, so zero means success. The pointer it hands back is dropped
  // because the caller goes on using the same stream object. The old file is closed even when the
  // new one cannot be opened, so after false the stream must not be used for output.
  bool ReopenStream(std::FILE* stream, const char* path, const char* mode) override {
    FILE* reopened = nullptr;
    return freopen_s(&reopened, path, mode, stream) == 0;
  }
  // Gives a negative number, not a usable descriptor, when the stream has no file behind it, as
  // stdout in a GUI process without a console.
  int Fileno(std::FILE* stream) override { return _fileno(stream); }
  // Returns 0 on success and -1 on failure, unlike the POSIX dup2, which returns the new
  // descriptor.
  int Dup2(int from, int to) override { return _dup2(from, to); }
  void SyncWithStdio() override { std::ios::sync_with_stdio(); }
  // S_FALSE also counts as success, and it too needs a matching CoUninitialize on the same thread.
  HRESULT CoInitializeEx(LPVOID reserved, DWORD flags) override { return ::CoInitializeEx(reserved, flags); }
  void CoUninitialize() override { ::CoUninitialize(); }
  LPWSTR GetCommandLineW() override { return ::GetCommandLineW(); }
  // The array and its strings are one block that the caller releases with a single LocalFree on
  // the returned pointer.
  LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argc) override {
    return ::CommandLineToArgvW(commandLine, argc);
  }
  HLOCAL LocalFree(HLOCAL memory) override { return ::LocalFree(memory); }
  int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out,
                          int outSize, LPCSTR defaultChar, LPBOOL usedDefaultChar) override {
    return ::WideCharToMultiByte(codePage, flags, text, length, out, outSize, defaultChar,
                                 usedDefaultChar);
  }
  HMODULE GetModuleHandleW(LPCWSTR name) override { return ::GetModuleHandleW(name); }
  HMODULE LoadLibraryA(LPCSTR name) override { return ::LoadLibraryA(name); }
  FARPROC GetProcAddress(HMODULE module, LPCSTR name) override { return ::GetProcAddress(module, name); }
  BOOL FreeLibrary(HMODULE module) override { return ::FreeLibrary(module); }
  HICON LoadIconW(HINSTANCE instance, LPCWSTR name) override { return ::LoadIconW(instance, name); }
  HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) override { return ::LoadCursorW(instance, name); }
  ATOM RegisterClassW(const WNDCLASSW* windowClass) override { return ::RegisterClassW(windowClass); }
  BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) override {
    return ::UnregisterClassW(className, instance);
  }
  HMONITOR MonitorFromPoint(POINT point, DWORD flags) override { return ::MonitorFromPoint(point, flags); }
  HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                       LPVOID param) override {
    return ::CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, menu,
                             instance, param);
  }
  BOOL DestroyWindow(HWND window) override { return ::DestroyWindow(window); }
  LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  // The result is the previous value, so 0 can mean either failure or that nothing was stored
  // before.
  LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) override {
    return ::SetWindowLongPtrW(window, index, value);
  }
  LONG_PTR GetWindowLongPtrW(HWND window, int index) override { return ::GetWindowLongPtrW(window, index); }
  BOOL ShowWindow(HWND window, int command) override { return ::ShowWindow(window, command); }
  BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                    UINT flags) override {
    return ::SetWindowPos(window, insertAfter, x, y, width, height, flags);
  }
  BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) override {
    return ::MoveWindow(window, x, y, width, height, repaint);
  }
  HWND SetFocus(HWND window) override { return ::SetFocus(window); }
  BOOL GetClientRect(HWND window, RECT* rect) override { return ::GetClientRect(window, rect); }
  HWND SetParent(HWND child, HWND parent) override { return ::SetParent(child, parent); }
  void PostQuitMessage(int exitCode) override { ::PostQuitMessage(exitCode); }
  // Three outcomes despite the BOOL: 0 for WM_QUIT, -1 for an error, and another nonzero value for
  // a message. A loop that tests only for nonzero keeps running on errors.
  BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) override {
    return ::GetMessageW(message, window, filterMin, filterMax);
  }
  BOOL TranslateMessage(const MSG* message) override { return ::TranslateMessage(message); }
  LRESULT DispatchMessageW(const MSG* message) override { return ::DispatchMessageW(message); }
  LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type,
                       LPVOID data, LPDWORD dataSize) override {
    return ::RegGetValueW(key, subKey, value, flags, type, data, dataSize);
  }
  HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) override {
    return ::DwmSetWindowAttribute(window, attribute, value, size);
  }
};

}  // namespace

// The object is built on the first call, which is thread-safe, and callers share it until the
// process exits. The Qt layer defines the same function, so a program can link only one of the
// two.
Win32Api& PlatformWin32Api() {
  static NativeWin32Api api;
  return api;
}
