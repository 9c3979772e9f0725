#pragma once

// The engine operations the host uses, behind one interface so tests can
// stand in for the engine; the default goes to the engine library.

#include "tavrel_engine.h"
#include "tavrel_plugin_registrar.h"
#include "win32/win32_types.h"

class EngineApi {
 public:
  virtual ~EngineApi() = default;

  virtual TavrelViewControllerRef CreateViewController(int width, int height,
                                                       const TavrelEngineProject& project) = 0;
  virtual TavrelEngineRef GetEngine(TavrelViewControllerRef controller) = 0;
  virtual TavrelViewRef GetView(TavrelViewControllerRef controller) = 0;
  virtual HWND GetNativeWindow(TavrelViewRef view) = 0;
  virtual TavrelPluginRegistrarRef GetRegistrarForPlugin(TavrelEngineRef engine, const char* name) = 0;
  virtual bool HandleTopLevelWindowProc(TavrelViewControllerRef controller, HWND window,
                                        UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT* result) = 0;
  virtual void ReloadSystemFonts(TavrelEngineRef engine) = 0;
  virtual void SetNextFrameCallback(TavrelEngineRef engine, TavrelNextFrameCallback callback,
                                    void* userData) = 0;
  virtual void ForceRedraw(TavrelViewControllerRef controller) = 0;
  virtual UINT GetDpiForMonitor(HMONITOR monitor) = 0;
  virtual void ResyncOutputStreams() = 0;
  virtual void DestroyViewController(TavrelViewControllerRef controller) = 0;

  // What a plugin of the program asks of its registrar.
  virtual void SetTopLevelMessageDelegate(TavrelPluginRegistrarRef registrar,
                                          TavrelTopLevelMessageDelegate delegate,
                                          void* userData) = 0;
};

// The interface in force: the engine library unless one was installed.
EngineApi& Engine();
// Installs an implementation (tests); null goes back to the engine library.
void SetEngineApi(EngineApi* api);
