#pragma once

// Text rules of the Win32 stand-in: UTF-16 conversions and the splitting and
// joining of command lines as Windows programs do it.

#include "win32/win32_types.h"

#include <string>
#include <string_view>
#include <vector>

// UTF-16 to UTF-8 with the contract of WideCharToMultiByte(CP_UTF8): length -1
// converts through the terminator, which is counted; outSize 0 asks for the
// size needed. Returns 0 on failure: an empty input, a buffer too small, or,
// when strict, an unpaired surrogate (otherwise replaced by U+FFFD).
int Utf16ToUtf8(const WCHAR* text, int length, char* out, int outSize, bool strict);

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
WString Utf8ToUtf16(std::string_view text);

// Splits a command line the way CommandLineToArgvW does; the first entry is
// the program path, taken without escape processing.
std::vector<WString> SplitCommandLine(std::basic_string_view<WCHAR> commandLine);

// Joins arguments into a command line that SplitCommandLine splits back into them.
WString JoinCommandLine(const std::vector<WString>& arguments);
