/*
 * Models windows, classes and a message queue in plain containers, with virtual hooks where a
 * subclass can attach real windows. SendMessage finds the window by handle and its procedure by
 * class name, and calls it at once. PostMessage and PostQuitMessage append to the queue,
 * GetMessageW takes from its front or waits through a hook, and DispatchMessageW passes the result
 * to SendMessage. A procedure may call back into the model and even destroy its own window, so
 * window pointers must not be kept across a send. Nothing here locks, so the calls belong on one
 * thread.
 */
#include "win32/emulated_win32_api.h"

#include "win32/win32_text.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

// Handles the model gives out carry a tag in their top bits, so they never
// meet the small numbers and pointers that other toolkits use as window ids.
constexpr std::uintptr_t kHandleTag = std::uintptr_t{0x7A5} << (sizeof(std::uintptr_t) * 8 - 12);

// n must stay below the tag's 12 bits. With 64-bit pointers, n = 1 gives 0x7A50000000000001.
template <class H>
H makeHandle(std::uintptr_t n) {
  return reinterpret_cast<H>(kHandleTag | n);
}

// Tokens to compare, not addresses to follow; the distinct numbers let the calls below tell them
// apart.
const HMODULE kProgramModule = makeHandle<HMODULE>(0xA0001);
const HMODULE kUser32Module = makeHandle<HMODULE>(0xA0002);
const HICON kProgramIcon = makeHandle<HICON>(0xA0003);
const HCURSOR kArrowCursor = makeHandle<HCURSOR>(0xA0004);
const HMONITOR kOnlyMonitor = makeHandle<HMONITOR>(0xA0005);

// Our windows get their frame scaled by the toolkit; nothing to switch on.
BOOL enableNonClientDpiScaling(HWND) { return TRUE; }

// The last test holds only when both texts ended together, so "User32" does not match
// "User32.dll". The casts are needed because tolower is undefined for negative values.
bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// A NUL ends each argument in this file: "a\0\0b\0" gives "a", "" and "b", keeping the empty one.
// An unreadable file gives no arguments.
std::vector<std::string> processArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace

EmulatedWin32Api::EmulatedWin32Api() = default;
EmulatedWin32Api::~EmulatedWin32Api() = default;

BOOL EmulatedWin32Api::AttachConsole(DWORD) {
  // A process here always inherits its parent's standard streams.
  return TRUE;
}

BOOL EmulatedWin32Api::IsDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      // Ten characters is the length of "TracerPid:"; the extraction skips the blank after it. A
      // pid of 0 means that no process is tracing this one.
      std::istringstream value(line.substr(10));
      long pid = 0;
      value >> pid;
      return pid != 0 ? TRUE : FALSE;
    }
  }
  return FALSE;
}

BOOL EmulatedWin32Api::AllocConsole() {
  // There is no console to make.
  return FALSE;
}

bool EmulatedWin32Api::ReopenStream(std::FILE* stream, const char* path, const char* mode) {
  // "CONOUT$" names the Windows console; it must not become a file here.
  if (!stream || !path || std::strcmp(path, "CONOUT$") == 0) return false;
  return std::freopen(path, mode, stream) != nullptr;
}

int EmulatedWin32Api::Fileno(std::FILE* stream) { return ::fileno(stream); }

int EmulatedWin32Api::Dup2(int from, int to) { return ::dup2(from, to); }

void EmulatedWin32Api::SyncWithStdio() { std::ios::sync_with_stdio(true); }

HRESULT EmulatedWin32Api::CoInitializeEx(LPVOID, DWORD) { return S_OK; }

void EmulatedWin32Api::CoUninitialize() {}

void EmulatedWin32Api::setArguments(std::vector<std::string> utf8Arguments) {
  std::vector<WString> wide;
  for (const auto& a : utf8Arguments) wide.push_back(Utf8ToUtf16(a));
  setCommandLine(JoinCommandLine(wide));
}

void EmulatedWin32Api::setCommandLine(WString commandLine) {
  commandLine_ = std::move(commandLine);
  // A flag of its own, so that a command line set to empty is not replaced by the process's.
  commandLineSet_ = true;
}

// Built on first use. The pointer leads into commandLine_ and holds until the command line is set
// again.
LPWSTR EmulatedWin32Api::GetCommandLineW() {
  if (!commandLineSet_) setArguments(processArguments());
  return commandLine_.data();
}

// The caller gets an array of pointers into strings that the block owns, and gives it back through
// LocalFree. Two arguments make three pointers, the last one null, and argc 2.
LPWSTR* EmulatedWin32Api::CommandLineToArgvW(LPCWSTR commandLine, int* argc) {
  if (!commandLine || !argc) return nullptr;
  auto block = std::make_unique<ArgumentBlock>();
  block->strings = SplitCommandLine(commandLine);
  // Pointers are taken only once the list of strings is complete, as growing it could move the
  // text.
  for (auto& s : block->strings) block->pointers.push_back(s.data());
  block->pointers.push_back(nullptr);
  *argc = static_cast<int>(block->strings.size());
  // Read before the block is moved into the map; the move changes the owner, not the array's
  // address.
  LPWSTR* result = block->pointers.data();
  argumentBlocks_[result] = std::move(block);
  return result;
}

// Null means freed. A pointer that CommandLineToArgvW did not give out comes back unchanged, which
// is Win32's sign of failure.
HLOCAL EmulatedWin32Api::LocalFree(HLOCAL memory) {
  if (!memory) return nullptr;
  return argumentBlocks_.erase(static_cast<LPWSTR*>(memory)) ? nullptr : memory;
}

int EmulatedWin32Api::WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length,
                                          LPSTR out, int outSize, LPCSTR, LPBOOL) {
  if (codePage != CP_UTF8) return 0;
  return Utf16ToUtf8(text, length, out, outSize, (flags & WC_ERR_INVALID_CHARS) != 0);
}

HMODULE EmulatedWin32Api::GetModuleHandleW(LPCWSTR name) { return name ? nullptr : kProgramModule; }

HMODULE EmulatedWin32Api::LoadLibraryA(LPCSTR name) {
  return name && equalsIgnoringCase(name, "User32.dll") ? kUser32Module : nullptr;
}

// The function is returned under a generic type; the caller must cast it back to one taking an
// HWND and returning BOOL before calling it.
FARPROC EmulatedWin32Api::GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == kUser32Module && name && std::strcmp(name, "EnableNonClientDpiScaling") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&enableNonClientDpiScaling));
  return nullptr;
}

BOOL EmulatedWin32Api::FreeLibrary(HMODULE module) { return module == kUser32Module ? TRUE : FALSE; }

HICON EmulatedWin32Api::LoadIconW(HINSTANCE instance, LPCWSTR) {
  return instance == kProgramModule ? kProgramIcon : nullptr;
}

HCURSOR EmulatedWin32Api::LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return !instance && name == IDC_ARROW ? kArrowCursor : nullptr;
}

// Returns 0 for a missing name or procedure and for a name already taken. The atom only signals
// success, since windows find their class by name.
ATOM EmulatedWin32Api::RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
  const WString name = windowClass->lpszClassName;
  if (classes_.count(name)) return 0;
  classes_[name] = WindowClass{windowClass->lpfnWndProc};
  return nextAtom_++;
}

BOOL EmulatedWin32Api::UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (!className) return FALSE;
  const WString name = className;
  if (!classes_.count(name)) return FALSE;
  // A class in use must stay, because SendMessage looks the procedure up by class name for each
  // message.
  for (const auto& [handle, w] : windows_)
    if (w->className == name) return FALSE;
  classes_.erase(name);
  return TRUE;
}

HMONITOR EmulatedWin32Api::MonitorFromPoint(POINT, DWORD) { return kOnlyMonitor; }

// Null means that the class is unknown, the procedure refused, or the window was destroyed before
// this call ended.
HWND EmulatedWin32Api::CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title,
                                       DWORD style, int x, int y, int width, int height,
                                       HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className || !classes_.count(className)) return nullptr;
  const HWND handle = makeHandle<HWND>(nextHandle_++);
  auto w = std::make_unique<Window>();
  w->className = className;
  w->title = title ? title : W32TEXT("");
  // Visibility is kept in the visible field; the procedure still sees the full style in the create
  // structure.
  w->style = style & ~WS_VISIBLE;
  w->rect = RECT{x, y, x + width, y + height};
  w->parent = parent;
  // Stored before the first message, so the procedure can already attach user data to the handle.
  windows_[handle] = std::move(w);

  // The structure lists height before width and y before x.
  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x,
                       static_cast<LONG>(style), title, className, exStyle};
  if (!SendMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    // windowCreated has not run yet, so this way out skips windowDestroyed as well.
    SendMessage(handle, WM_NCDESTROY, 0, 0);
    windows_.erase(handle);
    return nullptr;
  }
  if (SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  windowCreated(handle);
  // The hook or the show may have destroyed the window, hence the repeated checks.
  if (IsWindow(handle) && (style & WS_VISIBLE)) ShowWindow(handle, SW_SHOWNORMAL);
  return IsWindow(handle) ? handle : nullptr;
}

// The window stays known through both messages and the hook, so its user data can still be read
// there. A nested call for the same window returns FALSE.
BOOL EmulatedWin32Api::DestroyWindow(HWND handle) {
  Window* w = windowData(handle);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  if (focus_ == handle) focus_ = nullptr;
  SendMessage(handle, WM_DESTROY, 0, 0);
  SendMessage(handle, WM_NCDESTROY, 0, 0);
  windowDestroyed(handle);
  windows_.erase(handle);
  // Comes last to catch messages posted during the destruction too. A WM_QUIT has no window and
  // survives, so WM_DESTROY may post it.
  std::erase_if(queue_, [handle](const MSG& m) { return m.hwnd == handle; });
  return TRUE;
}

LRESULT EmulatedWin32Api::DefWindowProcW(HWND handle, UINT message, WPARAM, LPARAM) {
  switch (message) {
    // Zero here would make CreateWindowExW give up.
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    default:
      return 0;
  }
}

// Returns the earlier value; 0 can also mean an unknown window or another index.
LONG_PTR EmulatedWin32Api::SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
  Window* w = windowData(handle);
  if (!w || index != GWLP_USERDATA) return 0;
  const LONG_PTR previous = w->userData;
  w->userData = value;
  return previous;
}

LONG_PTR EmulatedWin32Api::GetWindowLongPtrW(HWND handle, int index) {
  const Window* w = window(handle);
  return w && index == GWLP_USERDATA ? w->userData : 0;
}

BOOL EmulatedWin32Api::ShowWindow(HWND handle, int command) {
  Window* w = windowData(handle);
  if (!w) return FALSE;
  const bool wasVisible = w->visible;
  // Everything but SW_HIDE counts as visible, minimizing included. The hook then sees the new
  // state.
  w->visible = command != SW_HIDE;
  showCommand(handle, command);
  return wasVisible ? TRUE : FALSE;
}

BOOL EmulatedWin32Api::SetWindowPos(HWND handle, HWND, int x, int y, int width, int height,
                                    UINT flags) {
  Window* w = windowData(handle);
  if (!w) return FALSE;
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    // The far edges shift by the distance moved while left and top still hold the old place.
    // Moving left from 10 to 30 takes right from 110 to 130, so the width stays 100.
    r.right += x - r.left;
    r.bottom += y - r.top;
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + width;
    r.bottom = r.top + height;
  }
  w->rect = r;
  geometryChanged(handle);
  return TRUE;
}

BOOL EmulatedWin32Api::MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
  if (!window(handle)) return moveForeign(handle, x, y, width, height) ? TRUE : FALSE;
  return SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND EmulatedWin32Api::SetFocus(HWND handle) {
  const HWND previous = focus_;
  focus_ = handle;
  focusRequested(handle);
  return previous;
}

// The model has no frame, so the client area is the whole window: {100, 100, 900, 700} gives {0,
// 0, 800, 600}.
BOOL EmulatedWin32Api::GetClientRect(HWND handle, RECT* rect) {
  const Window* w = window(handle);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

HWND EmulatedWin32Api::SetParent(HWND child, HWND parent) {
  Window* w = windowData(child);
  if (!w) return adoptForeign(child, parent);
  const HWND previous = w->parent;
  w->parent = parent;
  return previous;
}

// Queued behind the messages already waiting, so those are handled first.
void EmulatedWin32Api::PostQuitMessage(int exitCode) {
  queue_.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, {}});
  messagePosted();
}

void EmulatedWin32Api::PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(handle)) return;
  queue_.push_back(MSG{handle, message, wParam, lParam, 0, {}});
  messagePosted();
}

// An unknown window or class gives 0.
LRESULT EmulatedWin32Api::SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  const Window* w = window(handle);
  if (!w) return 0;
  const auto cls = classes_.find(w->className);
  if (cls == classes_.end()) return 0;
  return cls->second.procedure(handle, message, wParam, lParam);
}

BOOL EmulatedWin32Api::GetMessageW(MSG* message, HWND, UINT, UINT) {
  if (!message) return -1;
  // A wait may end without a message, so the queue is tested again. When no more can come, a
  // WM_QUIT with exit code 0 is made up to end the loop.
  while (queue_.empty()) {
    if (!waitForMessages()) {
      *message = MSG{nullptr, WM_QUIT, 0, 0, 0, {}};
      return FALSE;
    }
  }
  *message = queue_.front();
  queue_.pop_front();
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL EmulatedWin32Api::TranslateMessage(const MSG*) { return FALSE; }

LRESULT EmulatedWin32Api::DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

// Leaves the output arguments untouched, so callers must fall back to their defaults.
LSTATUS EmulatedWin32Api::RegGetValueW(HKEY, LPCWSTR, LPCWSTR, DWORD, LPDWORD, LPVOID, LPDWORD) {
  return ERROR_FILE_NOT_FOUND;
}

HRESULT EmulatedWin32Api::DwmSetWindowAttribute(HWND handle, DWORD, LPCVOID value, DWORD) {
  return window(handle) && value ? S_OK : E_INVALIDARG;
}

bool EmulatedWin32Api::IsWindow(HWND handle) const { return window(handle) != nullptr; }

// Handles grow with each creation and the map is sorted by them, so the oldest match comes first.
HWND EmulatedWin32Api::FindWindow(const WString& className) const {
  for (const auto& [handle, w] : windows_)
    if (w->className == className && !w->destroying) return handle;
  return nullptr;
}

const EmulatedWin32Api::Window* EmulatedWin32Api::window(HWND handle) const {
  const auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second.get();
}

// The pointer stays good while other windows come and go, as each lies in its own allocation, and
// ends with its map entry.
EmulatedWin32Api::Window* EmulatedWin32Api::windowData(HWND handle) {
  const auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second.get();
}
