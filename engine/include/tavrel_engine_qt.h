#pragma once

// Qt specifics for hosts that run without the Win32 API.

#include "tavrel_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

// Creates the Qt application object, with QtWebEngine set up first, unless one
// exists. A host that looks at screens before it creates a view calls this.
TAVREL_ENGINE_EXPORT void TavrelEnsureApplication(void);

#ifdef __cplusplus
}
#endif
