#pragma once

// The program's own command-line options; everything else is left to Qt.

#include <cstdio>
#include <optional>
#include <string>

// The version as the program reports it, "Tavrel 1.2.3+4".
std::string ProgramVersionText();

// Answers --help and --version (printed to out) without starting anything.
// Returns the exit code when one of them was given, nothing otherwise.
std::optional<int> AnswerInformationOptions(int argc, char** argv, std::FILE* out);
