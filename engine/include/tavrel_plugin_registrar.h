#pragma once

// What a native plugin sees of the engine: its registrar.

#include "tavrel_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

// Sees a message of the host's top-level window before the window does.
// Returns true and fills result to finish the message.
typedef bool (*TavrelTopLevelMessageDelegate)(TavrelNativeWindow window, uint32_t message,
                                              uintptr_t wparam, intptr_t lparam,
                                              void* user_data, intptr_t* result);

// Sets (or, with null, clears) the plugin's top-level message delegate.
TAVREL_ENGINE_EXPORT void TavrelPluginRegistrarSetTopLevelMessageDelegate(
    TavrelPluginRegistrarRef registrar, TavrelTopLevelMessageDelegate delegate, void* user_data);

#ifdef __cplusplus
}
#endif
