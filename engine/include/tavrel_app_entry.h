#pragma once

// What the engine hands to the application library's exported entry.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TavrelAppHost {
  void* qml_engine;          // QQmlEngine* of the view
  void* view;                // QQuickView* the application fills
  const char* assets_path;   // absolute folder of the assets
  int argc;
  const char* const* argv;
} TavrelAppHost;

// Returns 0 when the application started.
typedef int (*TavrelAppEntry)(const TavrelAppHost* host);

#define TAVREL_APP_ENTRY_SYMBOL "tavrel_app_main"

// Called once the view is gone, while the application object still lives: the
// library releases every long-lived object it holds.
typedef void (*TavrelAppShutdown)(void);

#define TAVREL_APP_SHUTDOWN_SYMBOL "tavrel_app_shutdown"

#ifdef __cplusplus
}
#endif
