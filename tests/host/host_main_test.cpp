/*
 * Checks the host's start, run and shutdown by calling its real entry points against the fakes and
 * comparing the call log. Text conversion and command line splitting are tested alone through
 * tables of cases; console setup and failed starts are reached through HostMain. Cases that run
 * host code get new fakes for each row, so one row's log and settings cannot leak into the next.
 * The full run scripts the first frame and the user's close from the idle callback, then checks
 * the order of calls and that no window, class or controller is left.
 */
#include "host/host_fakes.h"
#include "host_main.h"
#include "win32_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using host_testing::contains;
using host_testing::containsCall;
using host_testing::HostFakes;
using host_testing::Log;
using host_testing::only;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// Builds a string from raw UTF-16 units. Unpaired surrogates cannot be written as universal
// character names in a literal, so the invalid inputs need this.
WString wide(std::initializer_list<char16_t> units) {
  WString s;
  for (char16_t u : units) s.push_back(static_cast<WCHAR>(u));
  return s;
}

}  // namespace

// A single bad unit empties the whole result; the valid letters around it are not kept. The valid
// pair D83D DE00 is U+1F600, which takes the four bytes F0 9F 98 80 in UTF-8.
TEST(WideToUtf8, ConvertsValidTextAndEmptiesInvalid) {
  HostFakes fakes;
  struct Case {
    const char* name;
    // Without a value the test passes a null pointer, which is a different input from an empty
    // string.
    std::optional<WString> input;
    std::string expected;
  };
  const Case cases[] = {
      {"null", std::nullopt, ""},
      {"empty", WString(), ""},
      {"ascii", WString(W32TEXT("korvane")), "korvane"},
      {"cyrillic", WString(W32TEXT("Привет")), "Привет"},
      {"surrogate pair", wide({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {"unpaired high surrogate", wide({u'a', 0xD83D, u'b'}), ""},
      {"unpaired low surrogate", wide({0xDE00}), ""},
      {"high surrogate at the end", wide({u'a', 0xD800}), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WideToUtf8(c.input ? c.input->c_str() : nullptr), c.expected) << c.name;
}

// Backslashes are special only in front of a quote. There, two give one backslash and the quote
// closes the argument, while three give one backslash and a literal quote. Elsewhere they stay as
// written, so a\\b keeps both. An argument that is not valid UTF-16 becomes empty but keeps its
// place, so later arguments do not shift.
TEST(CollectEntryArguments, SplitsTheCommandLineAfterTheProgramPath) {
  struct Case {
    const char* name;
    WString commandLine;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no arguments", W32TEXT("korvane_tavrel.exe"), {}},
      {"quoted program path", W32TEXT("\"C:\\Program Files\\korvane_tavrel.exe\" --x"), {"--x"}},
      {"empty in the middle", W32TEXT("p.exe a \"\" b"), {"a", "", "b"}},
      {"quoted blanks and tabs", W32TEXT("p.exe \"a b\"\tc"), {"a b", "c"}},
      {"backslashes before no quote", W32TEXT("p.exe a\\\\b c\\"), {"a\\\\b", "c\\"}},
      {"escaped quote", W32TEXT("p.exe a\\\"b"), {"a\"b"}},
      {"even backslashes then quote", W32TEXT("p.exe \"c:\\dir\\\\\" d"), {"c:\\dir\\", "d"}},
      {"odd backslashes then quote", W32TEXT("p.exe \"a\\\\\\\"b\""), {"a\\\"b"}},
      {"doubled quote inside quotes", W32TEXT("p.exe \"a\"\"b\""), {"a\"b"}},
      {"trailing blanks", W32TEXT("p.exe a   "), {"a"}},
      {"unpaired surrogate", W32TEXT("p.exe a ") + wide({0xD800, u'x'}) + W32TEXT(" b"), {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    HostFakes fakes;
    fakes.win32.setCommandLine(c.commandLine);
    EXPECT_EQ(CollectEntryArguments(), c.expected) << c.name;
    // CommandLineToArgvW allocates the array, and the caller has to release it with LocalFree.
    EXPECT_TRUE(contains(fakes.log, "LocalFree")) << c.name;
  }
}

TEST(CollectEntryArguments, GivesNothingWhenTheLineCannotBeSplit) {
  HostFakes fakes;
  fakes.win32.setCommandLine(W32TEXT("p.exe a b"));
  fakes.win32.failSplit = true;
  EXPECT_THAT(CollectEntryArguments(), IsEmpty());
  // The failed split returned no array, so there must be no release either.
  EXPECT_FALSE(contains(fakes.log, "LocalFree"));
}

TEST(CollectEntryArguments, ProcessArgumentsComeBackUnchanged) {
  // The stand-in joins the process's arguments into a Windows command line.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a", "", "b"},
      {"with blank", "tab\there", "quote\"inside", "\"quoted\""},
      {"trailing\\", "dir\\\\", "a\\\"b", "\\\\\"", "\\"},
      {"c:\\dir with blank\\", "quote \" and tail\\\\"},
      {"Привет", "😀"},
  };
  for (const auto& args : cases) {
    HostFakes fakes;
    // The program path has a blank of its own, so it must be quoted as well and then dropped as
    // one item.
    std::vector<std::string> process = {"/opt/tavrel/korvane tavrel"};
    process.insert(process.end(), args.begin(), args.end());
    fakes.win32.setArguments(process);
    EXPECT_EQ(CollectEntryArguments(), args);
  }
}

// A console is opened only if attaching to the parent fails, a debugger is present and
// AllocConsole succeeds. The first three rows break one condition each. When reopening fails,
// descriptor 1 is copied onto the stream's own descriptor: "Dup2 1 1" for stdout, "Dup2 1 2" for
// stderr. The two syncs come last in both cases, after the streams have been redirected.
TEST(AttachDebugConsole, OpensAConsoleOnlyUnderADebuggerWithoutParentConsole) {
  struct Case {
    const char* name;
    BOOL attach, debugger, alloc;
    bool reopen;
    Log expected;
  };
  const Case cases[] = {
      {"parent console", TRUE, FALSE, TRUE, true, {}},
      {"no debugger", FALSE, FALSE, TRUE, true, {}},
      {"console cannot be made", FALSE, TRUE, FALSE, true, {"AllocConsole"}},
      {"console opened",
       FALSE, TRUE, TRUE, true,
       {"AllocConsole", "ReopenStream stdout CONOUT$ w", "ReopenStream stderr CONOUT$ w",
        "SyncWithStdio", "Engine.ResyncOutputStreams"}},
      {"streams fall back to the standard output",
       FALSE, TRUE, TRUE, false,
       {"AllocConsole", "ReopenStream stdout CONOUT$ w", "Dup2 1 1", "ReopenStream stderr CONOUT$ w",
        "Dup2 1 2", "SyncWithStdio", "Engine.ResyncOutputStreams"}},
  };
  for (const auto& c : cases) {
    HostFakes fakes;
    fakes.win32.attachConsole = c.attach;
    fakes.win32.debuggerPresent = c.debugger;
    fakes.win32.allocConsole = c.alloc;
    fakes.win32.reopenStream = c.reopen;
    fakes.win32.failCreateWindow = true;  // only the start matters here
    HostMain();
    // The filter drops the attach and debugger queries, so an empty expectation means that no
    // console work followed them.
    EXPECT_EQ(only(fakes.log, {"AllocConsole", "ReopenStream", "Dup2", "SyncWithStdio",
                                "Engine.ResyncOutputStreams"}),
              c.expected)
        << c.name;
  }
}

TEST(HostMain, StartsShowsOnFirstFrameAndEndsWhenTheWindowCloses) {
  HostFakes fakes;
  fakes.win32.setCommandLine(W32TEXT("\"C:\\apps\\korvane_tavrel.exe\" --one \"\" two"));
  int idle = 0;
  fakes.win32.whenIdle = [&] {
    // First the engine draws; then the user closes the window.
    if (++idle == 1) return fakes.engine.reportFrame();
    if (idle == 2) {
      // The window is looked up by class because HostMain does not hand out its handle.
      const HWND main = fakes.win32.FindWindow(kHostWindowClassName);
      if (!main) return false;
      fakes.win32.PostMessage(main, WM_CLOSE, 0, 0);
      return true;
    }
    // A further wait would mean that closing the window did not end the loop; returning false
    // stops it.
    return false;
  };

  EXPECT_EQ(HostMain(), 0);

  EXPECT_EQ(fakes.engine.entryArguments, (std::vector<std::string>{"--one", "", "two"}));
  const std::vector<std::string> plugins = {
      "audio_playback", "window_frame", "emoji_picker", "file_saver", "file_selector",
      "push_messaging_core", "web_view", "secure_storage", "user_idle", "engine_context",
      "media_player_libs", "media_player_video", "permissions", "screen_info", "share",
      "sqlite_libs", "native_clipboard_drop", "url_launcher", "window_manager"};
  // Compares order as well as names, so moving a plugin in the host's registration list fails
  // here.
  EXPECT_EQ(fakes.engine.registrars, plugins);

  // Numbers are logged in decimal. Style 13565952 is 0xCF0000, WS_OVERLAPPEDWINDOW; CoInitializeEx
  // 2 is COINIT_APARTMENTTHREADED; MonitorFromPoint 2 is MONITOR_DEFAULTTONEAREST. At 96 DPI the
  // 1280 by 720 size passes through unscaled.
  Log expected = {
      "AttachConsole 4294967295",
      "CoInitializeEx 2",
      "GetCommandLineW",
      "RegisterClassW APP_HOST_WIN32_WINDOW style=3 icon=yes cursor=yes",
      "MonitorFromPoint 10 10 2",
      "Engine.GetDpiForMonitor",
      "CreateWindowExW APP_HOST_WIN32_WINDOW Tavrel 13565952 10 10 1280 720",
      "RegGetValueW HKCU Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize "
      "AppsUseLightTheme 24 4",
      "Engine.Create 1280 720 data/sarvik_assets data/icudtl.dat data/app.so",
  };
  for (const auto& plugin : plugins) expected.push_back("Engine.Registrar " + plugin);
  // The frame callback is set before the redraw is forced, so the frame cannot be missed, and the
  // window is shown only once that frame arrives. Message 16 is WM_CLOSE. Closing destroys the
  // window, then the engine, and only then posts the quit that makes GetMessageW return 0.
  expected.insert(expected.end(), {
      "Engine.GetNativeWindow",
      "SetParent content host",
      "MoveWindow content 0 0 1280 720 1",
      "SetFocus content",
      "Engine.SetNextFrameCallback",
      "Engine.ForceRedraw",
      "ShowWindow 1",
      "GetMessageW 1",
      "DispatchMessageW 16",
      "DestroyWindow",
      "Engine.Destroy",
      "PostQuitMessage 0",
      "GetMessageW 0",
      "CoUninitialize",
      "UnregisterClassW APP_HOST_WIN32_WINDOW",
  });
  // Only the listed names are compared. A new call outside this list goes unnoticed until its name
  // is added here and to the expected log.
  EXPECT_THAT(only(fakes.log, {"AttachConsole", "CoInitializeEx", "GetCommandLineW", "RegisterClassW",
                               "MonitorFromPoint", "Engine.GetDpiForMonitor", "CreateWindowExW",
                               "RegGetValueW", "Engine.Create", "Engine.Registrar",
                               "Engine.GetNativeWindow", "SetParent", "MoveWindow", "SetFocus",
                               "Engine.SetNextFrameCallback", "Engine.ForceRedraw", "ShowWindow",
                               "GetMessageW", "DispatchMessageW", "DestroyWindow", "Engine.Destroy",
                               "PostQuitMessage", "CoUninitialize", "UnregisterClassW"}),
              ElementsAreArray(expected));
  // Attaching to the parent console succeeds by default, so the debugger is not even asked about.
  EXPECT_FALSE(containsCall(fakes.log, "IsDebuggerPresent"));
  EXPECT_EQ(fakes.engine.liveControllers, 0);
  EXPECT_EQ(LiveWindowCount(), 0);
  EXPECT_FALSE(WindowClassRegistered());
}

// Each row stops the start one step later: at the window, at the engine controller, at its view.
// The result is 1 each time, with nothing shown and no message read.
TEST(HostMain, ExitsWithOneAndNoMessageLoopWhenTheWindowCannotBeMade) {
  struct Case {
    const char* name;
    bool failWindow, failEngine, withoutView;
  };
  const Case cases[] = {
      {"no window", true, false, false},
      {"no engine", false, true, false},
      {"engine without view", false, false, true},
  };
  for (const auto& c : cases) {
    HostFakes fakes;
    fakes.win32.failCreateWindow = c.failWindow;
    fakes.engine.failCreate = c.failEngine;
    fakes.engine.withoutView = c.withoutView;

    EXPECT_EQ(HostMain(), 1) << c.name;
    EXPECT_FALSE(containsCall(fakes.log, "GetMessageW")) << c.name;
    EXPECT_FALSE(containsCall(fakes.log, "CoUninitialize")) << c.name;
    EXPECT_FALSE(containsCall(fakes.log, "ShowWindow")) << c.name;
    // The window is destroyed on this path without posting a quit, unlike a close by the user.
    EXPECT_FALSE(containsCall(fakes.log, "PostQuitMessage")) << c.name;
    // The window object went away, taking its window and the class with it.
    EXPECT_EQ(containsCall(fakes.log, "DestroyWindow"), !c.failWindow) << c.name;
    EXPECT_EQ(fakes.win32.FindWindow(kHostWindowClassName), nullptr) << c.name;
    // Without a view the controller did exist, so the count must go from 1 back to 0; in the other
    // rows it never rose.
    EXPECT_EQ(fakes.engine.liveControllers, 0) << c.name;
    EXPECT_EQ(LiveWindowCount(), 0) << c.name;
    EXPECT_FALSE(WindowClassRegistered()) << c.name;
  }
}
