#pragma once

// The program's own command-line options; everything else is left to Qt.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The version as the program reports it, "Tavrel 1.2.3+4", and when the build carries
// the test update key, " (checks updates with the test key)" after it.
std::string ProgramVersionText();

// Answers --help and --version (printed to out) without starting anything.
// Returns the exit code when one of them was given, nothing otherwise.
std::optional<int> AnswerInformationOptions(int argc, char** argv, std::FILE* out);

// Refuses an option that neither the program nor Qt knows by name, before the
// application object (and so the window system) is made: prints it with a short
// usage line to err and returns the exit code.
std::optional<int> RefuseOptionsQtDoesNotKnow(int argc, char** argv, std::FILE* err);

// Refuses an option left once Qt took its own from the arguments (program path
// first): prints it with a short usage line to err and returns the exit code.
std::optional<int> RefuseUnknownOptions(const std::vector<std::string>& arguments, std::FILE* err);
