#pragma once

// C interface of the UI engine: runs the application library on Qt Quick.
// A host creates a view controller (an engine with its top-level view), adopts
// the view's native window, registers its plugins and runs its own message loop.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  ifdef TAVREL_ENGINE_BUILD
#    define TAVREL_ENGINE_EXPORT __declspec(dllexport)
#  else
#    define TAVREL_ENGINE_EXPORT __declspec(dllimport)
#  endif
#else
#  define TAVREL_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

// Where the engine finds what it runs. Relative paths are resolved against
// the folder of the running program, never against the working directory.
typedef struct TavrelEngineProject {
  const char* assets_path;        // folder with the application's assets
  const char* icu_data_path;      // unused on Qt; kept for the project's shape
  const char* app_library_path;   // the application library (app.so)
  int entry_argc;                 // arguments handed to the application entry
  const char* const* entry_argv;  // UTF-8, program path excluded
} TavrelEngineProject;

typedef struct TavrelViewController* TavrelViewControllerRef;
typedef struct TavrelEngine* TavrelEngineRef;
typedef struct TavrelView* TavrelViewRef;
typedef struct TavrelPluginRegistrar* TavrelPluginRegistrarRef;

// An HWND on Windows; elsewhere the view's window id (QWindow::winId).
typedef void* TavrelNativeWindow;
// An HMONITOR on Windows; elsewhere a QScreen*.
typedef void* TavrelMonitor;

typedef void (*TavrelNextFrameCallback)(void* user_data);

// Creates the engine and its top-level view of the given size in pixels,
// loads the application library and runs its entry. Returns null when the
// library cannot be loaded or its entry fails.
TAVREL_ENGINE_EXPORT TavrelViewControllerRef TavrelViewControllerCreate(
    int width, int height, const TavrelEngineProject* project);

// The parts of a controller; null for a null controller.
TAVREL_ENGINE_EXPORT TavrelEngineRef TavrelViewControllerGetEngine(TavrelViewControllerRef controller);
TAVREL_ENGINE_EXPORT TavrelViewRef TavrelViewControllerGetView(TavrelViewControllerRef controller);

// The native window of the view, for the host to adopt as its content.
TAVREL_ENGINE_EXPORT TavrelNativeWindow TavrelViewGetNativeWindow(TavrelViewRef view);

// The registrar of the named plugin; the same registrar for the same name.
TAVREL_ENGINE_EXPORT TavrelPluginRegistrarRef TavrelEngineGetPluginRegistrar(
    TavrelEngineRef engine, const char* plugin_name);

// Offers a message of the host's top-level window to the engine and its
// plugins. Returns true and fills result when one of them handled it.
TAVREL_ENGINE_EXPORT bool TavrelViewControllerHandleTopLevelWindowProc(
    TavrelViewControllerRef controller, TavrelNativeWindow window, uint32_t message,
    uintptr_t wparam, intptr_t lparam, intptr_t* result);

// Makes the engine take up a change of the system's fonts.
TAVREL_ENGINE_EXPORT void TavrelEngineReloadSystemFonts(TavrelEngineRef engine);

// Calls the callback once, on the UI thread, when the next frame is ready.
// A new callback replaces one still pending; null clears it.
TAVREL_ENGINE_EXPORT void TavrelEngineSetNextFrameCallback(
    TavrelEngineRef engine, TavrelNextFrameCallback callback, void* user_data);

// Schedules a frame of the view.
TAVREL_ENGINE_EXPORT void TavrelViewControllerForceRedraw(TavrelViewControllerRef controller);

// Dots per inch of a monitor, 96 meaning 100 %.
TAVREL_ENGINE_EXPORT unsigned TavrelGetDpiForMonitor(TavrelMonitor monitor);

// Re-synchronises the engine's output streams after the host changed them.
TAVREL_ENGINE_EXPORT void TavrelResyncOutputStreams(void);

// Shuts the view and the engine down.
TAVREL_ENGINE_EXPORT void TavrelViewControllerDestroy(TavrelViewControllerRef controller);

#ifdef __cplusplus
}
#endif
