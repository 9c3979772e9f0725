#pragma once

// C interface of the UI engine: runs the application library on Qt Quick.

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
// the folder of the running program.
typedef struct TavrelEngineProject {
  const char* assets_path;        // folder with the application's assets
  const char* icu_data_path;      // unused on Qt; kept for the project's shape
  const char* app_library_path;   // the application library (app.so)
  int entry_argc;                 // arguments handed to the application entry
  const char* const* entry_argv;  // UTF-8, program path excluded
} TavrelEngineProject;

typedef struct TavrelViewController* TavrelViewControllerRef;

// Creates the engine and its top-level view of the given logical size, loads
// the application library and runs its entry. Returns null on failure.
TAVREL_ENGINE_EXPORT TavrelViewControllerRef TavrelViewControllerCreate(
    int width, int height, const TavrelEngineProject* project);

// Shuts the view and the engine down.
TAVREL_ENGINE_EXPORT void TavrelViewControllerDestroy(TavrelViewControllerRef controller);

// Shows the view.
TAVREL_ENGINE_EXPORT void TavrelViewControllerShow(TavrelViewControllerRef controller);

// Runs the event loop until the last window closes; returns its exit code.
TAVREL_ENGINE_EXPORT int TavrelEngineRunLoop(void);

#ifdef __cplusplus
}
#endif
