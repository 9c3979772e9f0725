#pragma once

// The native plugins of the program and their registration with the engine.

#include "tavrel_engine.h"

#include <array>

struct NativePlugin {
  const char* name;  // the registrar's name
  void (*registerWith)(TavrelPluginRegistrarRef registrar);
};

// The plugins in the order they are registered.
const std::array<NativePlugin, 19>& NativePlugins();

// Asks the engine for each plugin's registrar and runs the plugin's registration with it.
void RegisterNativePlugins(TavrelEngineRef engine);
