/*
 * Chooses the Win32 implementation on each call, so a newly installed one takes effect at once;
 * the pointer is not owned.
 */
#include "win32/win32_api.h"

namespace {
Win32Api* g_installed = nullptr;
}

Win32Api& Win32() { return g_installed ? *g_installed : PlatformWin32Api(); }

void SetWin32Api(Win32Api* api) { g_installed = api; }
