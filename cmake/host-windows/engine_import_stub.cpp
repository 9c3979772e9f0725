// The engine's C interface with empty bodies: gives the Windows host program
// an import library to link against without building the engine.

#include "tavrel_engine.h"
#include "tavrel_plugin_registrar.h"

extern "C" {

// The header marks these functions dllexport on Windows only when TAVREL_ENGINE_BUILD is defined;
// otherwise they are declared dllimport, which a definition here contradicts.
TavrelViewControllerRef TavrelViewControllerCreate(int, int, const TavrelEngineProject*) {
  // Null is also the real engine's answer when creation fails, so a host takes its failure path.
  return nullptr;
}
TavrelEngineRef TavrelViewControllerGetEngine(TavrelViewControllerRef) { return nullptr; }
TavrelViewRef TavrelViewControllerGetView(TavrelViewControllerRef) { return nullptr; }
TavrelNativeWindow TavrelViewGetNativeWindow(TavrelViewRef) { return nullptr; }
TavrelPluginRegistrarRef TavrelEngineGetPluginRegistrar(TavrelEngineRef, const char*) {
  return nullptr;
}
bool TavrelViewControllerHandleTopLevelWindowProc(TavrelViewControllerRef, TavrelNativeWindow,
                                                  uint32_t, uintptr_t, intptr_t, intptr_t*) {
  // False means unhandled; result stays unwritten.
  return false;
}
void TavrelEngineReloadSystemFonts(TavrelEngineRef) {}
// The callback is dropped and never runs, so nothing may wait for it.
void TavrelEngineSetNextFrameCallback(TavrelEngineRef, TavrelNextFrameCallback, void*) {}
void TavrelViewControllerForceRedraw(TavrelViewControllerRef) {}
// 96 means 100 %, so a scale of dpi / 96 gives 1.
unsigned TavrelGetDpiForMonitor(TavrelMonitor) { return 96; }
void TavrelResyncOutputStreams(void) {}
void TavrelViewControllerDestroy(TavrelViewControllerRef) {}
void TavrelPluginRegistrarSetTopLevelMessageDelegate(TavrelPluginRegistrarRef,
                                                     TavrelTopLevelMessageDelegate, void*) {}

}  // extern "C"
