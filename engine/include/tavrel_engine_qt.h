#pragma once

// Qt specifics for hosts that run without the Win32 API.

#include "tavrel_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

// Hands the process's arguments to the Qt application object made later; Qt
// takes its own options out of them. argv must live as long as the process.
// Without this call the application gets the program name alone.
TAVREL_ENGINE_EXPORT void TavrelSetProcessArguments(int argc, char** argv);

// Creates the Qt application object, set up for the web engine, unless one
// exists. A host that looks at screens before it creates a view calls this.
TAVREL_ENGINE_EXPORT void TavrelEnsureApplication(void);

#ifdef __cplusplus
}
#endif
