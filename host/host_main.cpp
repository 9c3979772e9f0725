/*
 * Carries the program from start to exit code: console, COM, the engine's project, the main
 * window, then the message loop. The project joins a base folder with the command line's
 * arguments, turned into UTF-8, and must be complete before the window is created, because the
 * window copies it. The exit code is 1 when the window cannot be created and 0 once the loop ends.
 */
#include "host_main.h"

#include "engine_client/engine_api.h"
#include "engine_host_window.h"
#include "win32/win32_api.h"
#include "window_frame/window_frame.h"

#include <cstdio>
#if !defined(_WIN32)
#  include <filesystem>
#endif

namespace {

// Set up before the program starts: the main window gets the custom frame
// and is not held hidden.
[[maybe_unused]] const int frameSetup = ConfigureWindowFrame(kWindowFrameCustomFrame);

constexpr char kEngineBaseFolder[] = "data";

#if defined(_WIN32)
constexpr auto kMainWindowTitle = W32TEXT("korvane_tavrel");

std::string EngineBaseFolder() { return kEngineBaseFolder; }
#else
constexpr auto kMainWindowTitle = W32TEXT("Tavrel");

// Beside the program in a build, under lib/tavrel of an installed prefix.
std::string EngineBaseFolder() {
  // With an error code the filesystem calls report failure here instead of throwing, and a failed
  // lookup falls back to "data".
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kEngineBaseFolder;
  const std::filesystem::path folder = program.parent_path();
  // The checks use the program's real folder, but the result stays relative to it. For
  // /opt/bin/app, /opt/bin/data/app.so is tried first, then /opt/bin/../lib/tavrel/app.so.
  if (std::filesystem::exists(folder / kEngineBaseFolder / "app.so", error)) return kEngineBaseFolder;
  if (std::filesystem::exists(folder / ".." / "lib" / "tavrel" / "app.so", error)) return "../lib/tavrel";
  return kEngineBaseFolder;
}
#endif

}  // namespace

std::string WideToUtf8(const WCHAR* text) {
  if (!text) return {};
  const int needed =
      Win32().WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminator; 0 means the text is not valid UTF-16.
  if (needed <= 1) return {};
  // The first call measured with the terminator, this length leaves it out, so needed - 1 bytes
  // are enough. "né" measures 4 bytes: one for n, two for é and one for the terminator; `out` gets
  // 3.
  const int length = static_cast<int>(std::char_traits<WCHAR>::length(text));
  std::string out(static_cast<std::size_t>(needed - 1), '\0');
  const int converted = Win32().WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length,
                                                    out.data(), needed - 1, nullptr, nullptr);
  if (converted == 0) return {};
  out.resize(static_cast<std::size_t>(converted));
  return out;
}

std::vector<std::string> CollectEntryArguments() {
  int argc = 0;
  LPWSTR* argv = Win32().CommandLineToArgvW(Win32().GetCommandLineW(), &argc);
  if (!argv) return {};
  std::vector<std::string> arguments;
  // Starts at 1 to skip the program's name. An argument that cannot be converted becomes an empty
  // string, so the later ones keep their positions.
  for (int i = 1; i < argc; ++i) arguments.push_back(WideToUtf8(argv[i]));
  // Frees the array and its strings in one go, which is why the arguments are copied out first.
  Win32().LocalFree(argv);
  return arguments;
}

void AttachDebugConsole() {
  Win32Api& win32 = Win32();
  if (!win32.AllocConsole()) return;
  if (!win32.ReopenStream(stdout, "CONOUT$", "w")) win32.Dup2(win32.Fileno(stdout), 1);
  if (!win32.ReopenStream(stderr, "CONOUT$", "w")) win32.Dup2(win32.Fileno(stdout), 2);
  win32.SyncWithStdio();
  // Comes last, when stdout and stderr already have their new target.
  Engine().ResyncOutputStreams();
}

int HostMain() {
  // A console of its own is opened only when there is no parent console to attach to and a
  // debugger is present.
  if (!Win32().AttachConsole(ATTACH_PARENT_PROCESS) && Win32().IsDebuggerPresent())
    AttachDebugConsole();

  Win32().CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project = EngineProject::FromBaseFolder(EngineBaseFolder());
  project.entryArguments = CollectEntryArguments();

  EngineHostWindow window(project);
  if (!window.CreateHostWindow(kMainWindowTitle, {10, 10}, {1280, 720})) return 1;
  window.SetExitOnClose(true);

  // The null window filter takes messages for every window of this thread; WM_QUIT makes
  // GetMessageW return 0 and ends the loop.
  MSG message;
  // GetMessageW gives -1 on an error; that ends the loop as well.
  while (Win32().GetMessageW(&message, nullptr, 0, 0) > 0) {
    Win32().TranslateMessage(&message);
    Win32().DispatchMessageW(&message);
  }

  Win32().CoUninitialize();
  return 0;
}
