/*
 * Settles the command line before any window exists, so help and mistyped options are handled
 * without a display. AnswerInformationOptions and RefuseOptionsQtDoesNotKnow read the raw argv;
 * the second drops the names Qt understands and passes the rest to RefuseUnknownOptions, which
 * prints the refusal. An empty optional means that start-up goes on, a value is the exit code to
 * end with.
 */
#include "linux/command_line.h"

#include <cstring>

namespace {

constexpr char kHelp[] =
    "Usage: tavrel [options]\n"
    "\n"
    "Tavrel, a desktop team-chat client for Zulip chat servers.\n"
    "\n"
    "Options:\n"
    "  -h, --help            Show this help and exit.\n"
    "  --version             Show the version and exit.\n"
    "\n"
    "Qt's standard options are passed on, for example:\n"
    "  -platform NAME        The window system to use (xcb, wayland, offscreen).\n"
    "  -style NAME           The style of Qt's own controls.\n"
    "  -reverse              Lay the window out right to left.\n"
    "  --webEngineArgs ...   Switches for the web engine of calls.\n"
    "\n"
    "Starting Tavrel again brings the running window forward.\n";

}  // namespace

std::string ProgramVersionText() {
  std::string text = std::string("Tavrel ") + TAVREL_HOST_VERSION;
  // Such a build trusts updates signed by the development server: never one for users.
  if (TAVREL_HOST_TEST_KEY) text += " (checks updates with the test key)";
  return text;
}

// The first match wins: "--version --help" prints only the version. A null entry ends the scan
// just as argc does.
std::optional<int> AnswerInformationOptions(int argc, char** argv, std::FILE* out) {
  for (int i = 1; i < argc && argv[i]; ++i) {
    const char* arg = argv[i];
    // Words after "--" are plain arguments, so "-- --help" prints nothing.
    if (std::strcmp(arg, "--") == 0) break;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0) {
      std::fputs(kHelp, out);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::fprintf(out, "%s\n", ProgramVersionText().c_str());
      return 0;
    }
  }
  return std::nullopt;
}

std::optional<int> RefuseOptionsQtDoesNotKnow(int argc, char** argv, std::FILE* err) {
  // Qt's own options (one or two dashes), with and without a value; the platform
  // plugin's (-display, -name, ...) among them.
  static const char* const kWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                           "display", "geometry", "title", "icon", "name", "visual",
                                           "style", "stylesheet"};
  static const char* const kFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability",
                                       "qmljsdebugger"};
  // Slot 0 holds the program path because RefuseUnknownOptions starts at index 1; without it the
  // first unknown option would be passed over.
  std::vector<std::string> left{argc > 0 && argv[0] ? argv[0] : "tavrel"};
  for (int i = 1; i < argc && argv[i]; ++i) {
    std::string arg = argv[i];
    if (arg == "--" || arg == "--webEngineArgs") break;
    if (arg.size() < 2 || arg.front() != '-') continue;
    // Both dash forms reduce to the bare name. "--style=fusion" gives "style=fusion", then "style"
    // with an inline value; "-style fusion" gives "style" and takes the next word as its value.
    std::string name = arg.substr(arg.compare(0, 2, "--") == 0 ? 2 : 1);
    const bool inlineValue = name.find('=') != std::string::npos;
    name = name.substr(0, name.find('='));
    bool known = false;
    for (const char* option : kWithValue) {
      if (name != option) continue;
      known = true;
      // Skipping the value keeps one that starts with a dash from being tested as an option. When
      // the option stands last, i reaches argc and the loop ends.
      if (!inlineValue) ++i;  // its value
    }
    for (const char* option : kFlags) known = known || name == option;
    if (!known) left.push_back(arg);
  }
  return RefuseUnknownOptions(left, err);
}

// Stops at the first offender, so one run reports one option. Words without a leading dash pass.
std::optional<int> RefuseUnknownOptions(const std::vector<std::string>& arguments, std::FILE* err) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // What follows "--webEngineArgs" is for the web engine (Chromium's switches).
    if (arg == "--" || arg == "--webEngineArgs") break;
    if (arg.empty() || arg.front() != '-') continue;
    std::fprintf(err, "tavrel: unknown option '%s'\nUsage: tavrel [--help] [--version] [Qt options]\n", arg.c_str());
    return 2;
  }
  return std::nullopt;
}
