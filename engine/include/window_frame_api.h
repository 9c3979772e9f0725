#pragma once

// The window-frame component's function table, exported by the host program.
// The application library looks it up in the running program; when the
// program has none (tests, other hosts) the lookup gives null.

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define WINDOW_FRAME_API_SYMBOL "WindowFrameApi"

// Every function acts on the host's main window and does nothing while there is none.
typedef struct WindowFrameApiTable {
  uint32_t size;             // sizeof(WindowFrameApiTable) of the program
  void (*startDrag)(void);   // moves the window with the pointer until the button is released
  void (*minimize)(void);
  void (*maximize)(void);
  void (*restore)(void);     // from maximised or minimised to normal
  bool (*isMaximized)(void);
  void (*close)(void);       // as the user closing the window
} WindowFrameApiTable;

static inline const WindowFrameApiTable* FindWindowFrameApi(void) {
#if defined(_WIN32)
  return (const WindowFrameApiTable*)(void*)GetProcAddress(GetModuleHandleW(NULL), WINDOW_FRAME_API_SYMBOL);
#else
  return (const WindowFrameApiTable*)dlsym(RTLD_DEFAULT, WINDOW_FRAME_API_SYMBOL);
#endif
}

#ifdef __cplusplus
}
#endif
