#pragma once

// The window-frame component: takes over the frame of the main window (found
// by its class), centres it on the monitor under the pointer, and offers the
// application the exported table WindowFrameApi.

#include "tavrel_plugin_registrar.h"
#include "win32/win32_types.h"
#include "window_frame_api.h"

#include <optional>

#if defined(_WIN32)
#  define WINDOW_FRAME_EXPORT __declspec(dllexport)
#else
#  define WINDOW_FRAME_EXPORT __attribute__((visibility("default")))
#endif

// Flag of ConfigureWindowFrame: the component draws a custom frame on the main window.
inline constexpr unsigned kWindowFrameCustomFrame = 0x1;

// Sets the component up before the main window exists; returns 1.
int ConfigureWindowFrame(unsigned flags);
unsigned WindowFrameFlags();

// The component's registration with the engine, like any plugin's.
void RegisterWindowFramePlugin(TavrelPluginRegistrarRef registrar);

extern "C" WINDOW_FRAME_EXPORT const WindowFrameApiTable WindowFrameApi;

// What the component does on one platform.
class WindowFrameBackend {
 public:
  virtual ~WindowFrameBackend() = default;
  virtual void install(unsigned flags) = 0;
  // Sees the main window's messages before the window does.
  virtual std::optional<LRESULT> handleMessage(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) = 0;
  virtual void startDrag() = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void restore() = 0;
  virtual bool isMaximized() = 0;
  virtual void close() = 0;
};

WindowFrameBackend& PlatformWindowFrameBackend();
