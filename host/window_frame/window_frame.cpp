/*
 * Connects the engine and the exported function table to the platform's frame backend. Calls
 * through the table and top-level messages are both forwarded to the single object returned by
 * PlatformWindowFrameBackend, while the configured flags are also kept here for WindowFrameFlags.
 */
#include "window_frame/window_frame.h"

#include "engine_client/engine_api.h"

namespace {

unsigned g_flags = 0;

// An empty answer from the backend returns false and leaves *result untouched. An answer of 0 is
// still an answer: it is written and the function returns true.
bool onTopLevelMessage(TavrelNativeWindow window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam, void*, intptr_t* result) {
  const auto answer = PlatformWindowFrameBackend().handleMessage(static_cast<HWND>(window), message,
                                                                 static_cast<WPARAM>(wParam),
                                                                 static_cast<LPARAM>(lParam));
  if (!answer) return false;
  *result = static_cast<intptr_t>(*answer);
  return true;
}

void startDrag() { PlatformWindowFrameBackend().startDrag(); }
void minimize() { PlatformWindowFrameBackend().minimize(); }
void maximize() { PlatformWindowFrameBackend().maximize(); }
void restore() { PlatformWindowFrameBackend().restore(); }
bool isMaximized() { return PlatformWindowFrameBackend().isMaximized(); }
void close() { PlatformWindowFrameBackend().close(); }

}  // namespace

// The entries are matched by position, so their order must follow the declaration of
// WindowFrameApiTable.
extern "C" const WindowFrameApiTable WindowFrameApi = {
    sizeof(WindowFrameApiTable), &startDrag, &minimize, &maximize, &restore, &isMaximized, &close,
};

int ConfigureWindowFrame(unsigned flags) {
  g_flags = flags;
  PlatformWindowFrameBackend().install(flags);
  return 1;
}

unsigned WindowFrameFlags() { return g_flags; }

void RegisterWindowFramePlugin(TavrelPluginRegistrarRef registrar) {
  Engine().SetTopLevelMessageDelegate(registrar, &onTopLevelMessage, nullptr);
}
