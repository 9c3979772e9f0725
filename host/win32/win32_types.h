#pragma once

// The Win32 types and constants the host uses. On Windows they come from the
// system; elsewhere these are our own definitions for the stand-in layer.

#include <cstdint>
#include <string>

#if defined(_WIN32)

#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <dwmapi.h>
#  include <shellapi.h>

// Wide text literal of the platform's WCHAR.
#  define W32TEXT(s) L##s

#else

#  define CALLBACK
#  define WINAPI
// The u prefix yields char16_t, matching WCHAR here; an L literal would be wchar_t, which is 32
// bits wide on most other systems.
#  define W32TEXT(s) u##s

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using LSTATUS = LONG;
using ATOM = WORD;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBOOL = BOOL*;
using LPDWORD = DWORD*;

// These structures are only declared, so each handle built on them is a distinct pointer type and
// passing an HMENU for an HWND fails to compile. Handles are values to compare and pass on, not to
// dereference.
struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
struct HMONITOR__;
struct HKEY__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;
using HMONITOR = HMONITOR__*;
using HKEY = HKEY__*;
using HLOCAL = void*;
using FARPROC = LONG_PTR (*)();
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// LONG is 32 bits even where the compiler's own long has 64, so results of functions such as
// std::lround are narrowed when stored.
struct POINT {
  LONG x;
  LONG y;
};

// Right and bottom lie just outside the rectangle, so the width is right - left with no + 1.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

// The height comes before the width and y before x, so positional initialization in the usual
// order would swap them.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// BOOL is an int and a true result may be any nonzero value, so test against FALSE or zero, not
// for equality with TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// The Qt layer singles out hide, maximize and minimize; the normal and restore commands both end
// in showNormal().
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

// These flags switch things off: a set bit tells SetWindowPos to ignore the matching arguments or
// skip that step.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

// Negative indexes name the system's own slots; those from zero up address the extra bytes a class
// asks for in cbWndExtra.
constexpr int GWLP_USERDATA = -21;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
// All bits set, 0xFFFFFFFF, a marker and not a real process id.
constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);

constexpr UINT CP_UTF8 = 65001;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

constexpr DWORD RRF_RT_REG_DWORD = 0x00000018;
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr HRESULT S_OK = 0;
// The value does not fit a positive 32-bit int; the cast makes it negative, which is how an
// HRESULT signals failure.
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// A fixed number in pointer form, not an opened key. It is const and not constexpr because
// reinterpret_cast is not allowed in constant expressions.
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));

// Carries a resource number in a pointer, so the result may be passed where a name is expected but
// must not be read as a string.
inline LPWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(id));
}
inline const LPWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);

#endif

// Attribute of the desktop window manager: dark title bar (BOOL).
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

using WString = std::basic_string<WCHAR>;

