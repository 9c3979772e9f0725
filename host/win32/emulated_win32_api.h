#pragma once

// Our own model of the Win32 calls the host makes, for systems without them:
// window classes, windows with their procedure and user data, a thread
// message queue and the message loop's calls, the command line, UTF-16 text.
// Subclasses put real windows behind it (Qt) or record what happens (tests).

#include "win32/win32_api.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EmulatedWin32Api : public Win32Api {
 public:
  EmulatedWin32Api();
  ~EmulatedWin32Api() override;

  BOOL AttachConsole(DWORD processId) override;
  BOOL IsDebuggerPresent() override;
  BOOL AllocConsole() override;
  bool ReopenStream(std::FILE* stream, const char* path, const char* mode) override;
  int Fileno(std::FILE* stream) override;
  int Dup2(int from, int to) override;
  void SyncWithStdio() override;
  HRESULT CoInitializeEx(LPVOID reserved, DWORD flags) override;
  void CoUninitialize() override;
  LPWSTR GetCommandLineW() override;
  LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argc) override;
  HLOCAL LocalFree(HLOCAL memory) override;
  int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out,
                          int outSize, LPCSTR defaultChar, LPBOOL usedDefaultChar) override;
  HMODULE GetModuleHandleW(LPCWSTR name) override;
  HMODULE LoadLibraryA(LPCSTR name) override;
  FARPROC GetProcAddress(HMODULE module, LPCSTR name) override;
  BOOL FreeLibrary(HMODULE module) override;
  HICON LoadIconW(HINSTANCE instance, LPCWSTR name) override;
  HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) override;
  ATOM RegisterClassW(const WNDCLASSW* windowClass) override;
  BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) override;
  HMONITOR MonitorFromPoint(POINT point, DWORD flags) override;
  HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                       LPVOID param) override;
  BOOL DestroyWindow(HWND window) override;
  LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) override;
  LONG_PTR GetWindowLongPtrW(HWND window, int index) override;
  BOOL ShowWindow(HWND window, int command) override;
  BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                    UINT flags) override;
  BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) override;
  HWND SetFocus(HWND window) override;
  BOOL GetClientRect(HWND window, RECT* rect) override;
  HWND SetParent(HWND child, HWND parent) override;
  void PostQuitMessage(int exitCode) override;
  BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) override;
  BOOL TranslateMessage(const MSG* message) override;
  LRESULT DispatchMessageW(const MSG* message) override;
  LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type,
                       LPVOID data, LPDWORD dataSize) override;
  HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) override;

  // Queues a message for the window, as PostMessageW.
  void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Sends a message to the window's procedure, as SendMessageW.
  LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool IsWindow(HWND window) const;
  // The first live window of the class, as FindWindowW.
  HWND FindWindow(const WString& className) const;

  struct Window {
    WString className;
    WString title;
    DWORD style = 0;
    RECT rect{};  // in pixels
    LONG_PTR userData = 0;
    HWND parent = nullptr;
    bool visible = false;
    bool destroying = false;
  };
  const Window* window(HWND handle) const;
  // Replaces the arguments that GetCommandLineW joins (the process's by default).
  void setArguments(std::vector<std::string> utf8Arguments);

 protected:
  Window* windowData(HWND handle);
  void setCommandLine(WString commandLine);

  // Hooks for what lies behind the model. Waiting returns false when no more
  // message can come, which ends the message loop.
  virtual bool waitForMessages() { return false; }
  virtual void messagePosted() {}
  virtual void windowCreated(HWND) {}
  virtual void windowDestroyed(HWND) {}
  virtual void geometryChanged(HWND) {}
  virtual void showCommand(HWND, int) {}
  virtual void focusRequested(HWND) {}
  // A window handle the model does not know (another toolkit's window).
  virtual HWND adoptForeign(HWND child, HWND parent) { return nullptr; }
  virtual bool moveForeign(HWND child, int x, int y, int width, int height) { return false; }

 private:
  struct WindowClass {
    WNDPROC procedure = nullptr;
  };
  struct ArgumentBlock {
    std::vector<WString> strings;
    std::vector<LPWSTR> pointers;
  };

  std::map<WString, WindowClass> classes_;
  std::map<HWND, std::unique_ptr<Window>> windows_;
  std::deque<MSG> queue_;
  std::map<LPWSTR*, std::unique_ptr<ArgumentBlock>> argumentBlocks_;
  std::uintptr_t nextHandle_ = 1;
  ATOM nextAtom_ = 0xC000;
  HWND focus_ = nullptr;
  bool commandLineSet_ = false;
  WString commandLine_;
};
