#pragma once

// The Win32 calls the host makes, behind one interface: the system itself on
// Windows, our stand-in on Qt elsewhere, a recording fake in tests.

#include "win32/win32_types.h"

#include <cstdio>

class Win32Api {
 public:
  virtual ~Win32Api() = default;

  // Console and C runtime streams.
  virtual BOOL AttachConsole(DWORD processId) = 0;
  virtual BOOL IsDebuggerPresent() = 0;
  virtual BOOL AllocConsole() = 0;
  // Reopens a C stream on a path; false when that fails.
  virtual bool ReopenStream(std::FILE* stream, const char* path, const char* mode) = 0;
  virtual int Fileno(std::FILE* stream) = 0;
  virtual int Dup2(int from, int to) = 0;
  virtual void SyncWithStdio() = 0;

  // COM.
  virtual HRESULT CoInitializeEx(LPVOID reserved, DWORD flags) = 0;
  virtual void CoUninitialize() = 0;

  // Command line and text.
  virtual LPWSTR GetCommandLineW() = 0;
  virtual LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argc) = 0;
  virtual HLOCAL LocalFree(HLOCAL memory) = 0;
  virtual int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length,
                                  LPSTR out, int outSize, LPCSTR defaultChar,
                                  LPBOOL usedDefaultChar) = 0;

  // Modules and resources.
  virtual HMODULE GetModuleHandleW(LPCWSTR name) = 0;
  virtual HMODULE LoadLibraryA(LPCSTR name) = 0;
  virtual FARPROC GetProcAddress(HMODULE module, LPCSTR name) = 0;
  virtual BOOL FreeLibrary(HMODULE module) = 0;
  virtual HICON LoadIconW(HINSTANCE instance, LPCWSTR name) = 0;
  virtual HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) = 0;

  // Window classes and windows.
  virtual ATOM RegisterClassW(const WNDCLASSW* windowClass) = 0;
  virtual BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) = 0;
  virtual HMONITOR MonitorFromPoint(POINT point, DWORD flags) = 0;
  virtual HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style,
                               int x, int y, int width, int height, HWND parent, HMENU menu,
                               HINSTANCE instance, LPVOID param) = 0;
  virtual BOOL DestroyWindow(HWND window) = 0;
  virtual LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) = 0;
  virtual LONG_PTR GetWindowLongPtrW(HWND window, int index) = 0;
  virtual BOOL ShowWindow(HWND window, int command) = 0;
  virtual BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                            UINT flags) = 0;
  virtual BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) = 0;
  virtual HWND SetFocus(HWND window) = 0;
  virtual BOOL GetClientRect(HWND window, RECT* rect) = 0;
  virtual HWND SetParent(HWND child, HWND parent) = 0;

  // Messages.
  virtual void PostQuitMessage(int exitCode) = 0;
  virtual BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) = 0;
  virtual BOOL TranslateMessage(const MSG* message) = 0;
  virtual LRESULT DispatchMessageW(const MSG* message) = 0;

  // Registry and desktop window manager.
  virtual LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags,
                               LPDWORD type, LPVOID data, LPDWORD dataSize) = 0;
  virtual HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value,
                                        DWORD size) = 0;
};

// The interface in force: the platform's own unless one was installed.
Win32Api& Win32();
// Installs an implementation (tests); null goes back to the platform's own.
void SetWin32Api(Win32Api* api);
// The platform's own implementation.
Win32Api& PlatformWin32Api();
