#pragma once

// The host program's start-up: console, COM, the engine project and its
// arguments, the main window and the message loop.

#include "win32/win32_types.h"

#include <string>
#include <vector>

// Runs the program; 0 after the message loop ended, 1 when the main window
// could not be created.
int HostMain();

// Opens a console of its own for the standard output and error.
void AttachDebugConsole();

// The process's arguments after the program path, in UTF-8; an argument that
// cannot be converted gives an empty entry in its place.
std::vector<std::string> CollectEntryArguments();

// UTF-16 to UTF-8; null or invalid UTF-16 gives an empty text.
std::string WideToUtf8(const WCHAR* text);
