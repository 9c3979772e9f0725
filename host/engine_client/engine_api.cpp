/*
 * Passes the host's engine operations on to the C functions of the engine library, and decides
 * which implementation Engine() hands out. Handles travel through unchanged, and nothing here
 * checks, keeps or frees them, so null checks and ownership stay with the caller. Code that asks
 * Engine() anew at each use follows a change made by SetEngineApi from its next call on.
 */
#include "engine_client/engine_api.h"

namespace {

class LibraryEngineApi final : public EngineApi {
 public:
  TavrelViewControllerRef CreateViewController(int width, int height,
                                               const TavrelEngineProject& project) override {
    return TavrelViewControllerCreate(width, height, &project);
  }
  TavrelEngineRef GetEngine(TavrelViewControllerRef controller) override {
    return TavrelViewControllerGetEngine(controller);
  }
  TavrelViewRef GetView(TavrelViewControllerRef controller) override {
    return TavrelViewControllerGetView(controller);
  }
  HWND GetNativeWindow(TavrelViewRef view) override {
    return static_cast<HWND>(TavrelViewGetNativeWindow(view));
  }
  TavrelPluginRegistrarRef GetRegistrarForPlugin(TavrelEngineRef engine, const char* name) override {
    return TavrelEngineGetPluginRegistrar(engine, name);
  }
  bool HandleTopLevelWindowProc(TavrelViewControllerRef controller, HWND window, UINT message,
                                WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    // The library answers through an intptr_t, so a local takes it before the cast to LRESULT.
    // *result is written only when the message was handled; on false the caller's value stays as
    // it was.
    intptr_t answer = 0;
    if (!TavrelViewControllerHandleTopLevelWindowProc(controller, window, message, wParam, lParam,
                                                      &answer))
      return false;
    *result = static_cast<LRESULT>(answer);
    return true;
  }
  void ReloadSystemFonts(TavrelEngineRef engine) override { TavrelEngineReloadSystemFonts(engine); }
  void SetNextFrameCallback(TavrelEngineRef engine, TavrelNextFrameCallback callback,
                            void* userData) override {
    TavrelEngineSetNextFrameCallback(engine, callback, userData);
  }
  void ForceRedraw(TavrelViewControllerRef controller) override {
    TavrelViewControllerForceRedraw(controller);
  }
  UINT GetDpiForMonitor(HMONITOR monitor) override { return TavrelGetDpiForMonitor(monitor); }
  void ResyncOutputStreams() override { TavrelResyncOutputStreams(); }
  void DestroyViewController(TavrelViewControllerRef controller) override {
    TavrelViewControllerDestroy(controller);
  }
  void SetTopLevelMessageDelegate(TavrelPluginRegistrarRef registrar,
                                  TavrelTopLevelMessageDelegate delegate, void* userData) override {
    TavrelPluginRegistrarSetTopLevelMessageDelegate(registrar, delegate, userData);
  }
};

// Borrowed, never deleted here: whoever installs an implementation keeps it alive until another
// one, or null, takes its place.
EngineApi* g_installed = nullptr;

}  // namespace

EngineApi& Engine() {
  // A function-local static exists from the first call on, even when that call comes from the
  // start-up initializer of another source file.
  static LibraryEngineApi library;
  return g_installed ? *g_installed : library;
}

// A reference taken from Engine() before this call still points to the former implementation.
void SetEngineApi(EngineApi* api) { g_installed = api; }
