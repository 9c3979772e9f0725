/*
 * Checks the host window and its engine-backed variant against fakes that stand in for Win32 and
 * the engine and write calls into one shared log. A test creates a window, sends messages through
 * the fake's SendMessage, then compares the filtered log, the return value and the fake's window
 * state. Because the log keeps growing, tests clear it after setup when they want just the calls a
 * later step makes. HostFakes has to exist before the windows under test and outlive them, so it
 * is declared first.
 */
#include "engine_host_window.h"
#include "host/host_fakes.h"
#include "win32_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using host_testing::contains;
using host_testing::containsCall;
using host_testing::HostFakes;
using host_testing::Log;
using host_testing::only;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

const WString kTitle = W32TEXT("korvane_tavrel");

// A handle the fake doesn't know gives an all-zero rectangle, so the caller's comparisons fail
// instead of reading through a null pointer.
RECT rectOf(const HostFakes& fakes, HWND window) {
  const auto* data = fakes.win32.window(window);
  return data ? data->rect : RECT{};
}

}  // namespace

// Position and size are given for 96 dpi and multiplied by dpi / 96. At 120 dpi the factor is
// 1.25: 1280 by 720 becomes 1600 by 900, and the origin 10 becomes 12.5, which is expected as 12,
// without the fraction.
TEST(Win32Window, ScalesOriginAndSizeByTheMonitorDpi) {
  struct Case {
    UINT dpi;
    RECT expected;
  };
  const Case cases[] = {
      {96, {10, 10, 10 + 1280, 10 + 720}},
      {120, {12, 12, 12 + 1600, 12 + 900}},
      {144, {15, 15, 15 + 1920, 15 + 1080}},
  };
  for (const auto& c : cases) {
    HostFakes fakes;
    // The dpi has to be set before the window is created, since the scaling happens during
    // creation.
    fakes.engine.dpi = c.dpi;
    Win32Window window;
    ASSERT_TRUE(window.CreateHostWindow(kTitle, {10, 10}, {1280, 720}));
    const RECT r = rectOf(fakes, window.GetHandle());
    EXPECT_EQ(r.left, c.expected.left) << c.dpi;
    EXPECT_EQ(r.top, c.expected.top) << c.dpi;
    EXPECT_EQ(r.right, c.expected.right) << c.dpi;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.dpi;
    // Created hidden; the window procedure knows its object from the start.
    EXPECT_FALSE(fakes.win32.window(window.GetHandle())->visible);
    EXPECT_TRUE(contains(fakes.log, "GetProcAddress EnableNonClientDpiScaling"));
  }
}

TEST(Win32Window, RegistersTheClassOnceAndUnregistersItWithTheLastObject) {
  HostFakes fakes;
  {
    Win32Window first;
    {
      // The inner scope destroys this object while the first is still alive, which separates
      // losing one window from losing the last.
      Win32Window second;
      ASSERT_TRUE(first.CreateHostWindow(kTitle, {10, 10}, {640, 480}));
      ASSERT_TRUE(second.CreateHostWindow(kTitle, {10, 10}, {640, 480}));
      EXPECT_EQ(only(fakes.log, {"RegisterClassW"}).size(), 1u);
      EXPECT_EQ(LiveWindowCount(), 2);
      EXPECT_TRUE(WindowClassRegistered());
    }
    // One object left: its window goes, the class stays.
    EXPECT_EQ(LiveWindowCount(), 1);
    EXPECT_TRUE(WindowClassRegistered());
    EXPECT_FALSE(containsCall(fakes.log, "UnregisterClassW"));
    EXPECT_TRUE(fakes.win32.IsWindow(first.GetHandle()));
  }
  EXPECT_EQ(LiveWindowCount(), 0);
  EXPECT_FALSE(WindowClassRegistered());
  EXPECT_TRUE(containsCall(fakes.log, "UnregisterClassW"));
  EXPECT_EQ(fakes.win32.FindWindow(kHostWindowClassName), nullptr);

  // The next window registers the class again.
  Win32Window again;
  EXPECT_TRUE(again.CreateHostWindow(kTitle, {10, 10}, {640, 480}));
  // The log was not cleared in between, so the count is cumulative: one registration from the
  // first pair of windows and one from this window.
  EXPECT_EQ(only(fakes.log, {"RegisterClassW"}).size(), 2u);
  EXPECT_TRUE(WindowClassRegistered());
}

TEST(Win32Window, SecondCreateDestroysTheFirstWindowFirst) {
  HostFakes fakes;
  Win32Window window;
  ASSERT_TRUE(window.CreateHostWindow(kTitle, {10, 10}, {640, 480}));
  const HWND first = window.GetHandle();
  fakes.log.clear();
  ASSERT_TRUE(window.CreateHostWindow(kTitle, {10, 10}, {800, 600}));
  // RegisterClassW is in the filter although it is not expected: its absence shows that the second
  // creation reuses the registered class.
  EXPECT_THAT(only(fakes.log, {"DestroyWindow", "CreateWindowExW", "RegisterClassW"}),
              ElementsAre("DestroyWindow", "CreateWindowExW APP_HOST_WIN32_WINDOW korvane_tavrel "
                                           "13565952 10 10 800 600"));
  EXPECT_FALSE(fakes.win32.IsWindow(first));
  EXPECT_TRUE(fakes.win32.IsWindow(window.GetHandle()));
}

// The window is declared after the fakes and so is destroyed before them, while they can still
// take its calls.
class MessageTableTest : public testing::Test {
 protected:
  HostFakes fakes;
  EngineHostWindow window{EngineProject::FromBaseFolder("data")};

  HWND create() {
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(window.CreateHostWindow(kTitle, {10, 10}, {1280, 720}));
    fakes.log.clear();
    return window.GetHandle();
  }
  LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return fakes.win32.SendMessage(window.GetHandle(), message, wParam, lParam);
  }
};

// The cases run in order on one window: the size case needs the 1280 by 720 from creation, before
// the dpi case resizes it. DefWindowProcW is in the filter to show that these messages are not
// passed on to the default.
TEST_F(MessageTableTest, FollowsSizeDpiAndActivationWithTheContent) {
  create();
  RECT suggested{100, 50, 100 + 1600, 50 + 900};
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    Log expected;
  };
  const Case cases[] = {
      {"size", WM_SIZE, SIZE_RESTORED, 0, {"MoveWindow content 0 0 1280 720 1"}},
      {"activate", WM_ACTIVATE, WA_ACTIVE, 0, {"SetFocus content"}},
      {"dpi", WM_DPICHANGED, 120 << 16 | 120, reinterpret_cast<LPARAM>(&suggested),
       {"SetWindowPos 100 50 1600 900 20"}},
  };
  for (const auto& c : cases) {
    fakes.log.clear();
    EXPECT_EQ(send(c.message, c.wParam, c.lParam), 0) << c.name;
    EXPECT_EQ(only(fakes.log, {"MoveWindow", "SetFocus", "SetWindowPos", "DefWindowProcW"}), c.expected)
        << c.name;
  }
  // After the DPI change the content follows the new client area.
  fakes.log.clear();
  // lParam is 0 here, so the 1600 by 900 comes from the window itself and not from the message.
  send(WM_SIZE);
  EXPECT_THAT(only(fakes.log, {"MoveWindow"}), ElementsAre("MoveWindow content 0 0 1600 900 1"));
}

TEST_F(MessageTableTest, SizeAndActivateWithoutContentDoNothing) {
  Win32Window bare;
  ASSERT_TRUE(bare.CreateHostWindow(kTitle, {10, 10}, {640, 480}));
  fakes.log.clear();
  EXPECT_EQ(fakes.win32.SendMessage(bare.GetHandle(), WM_SIZE, 0, 0), 0);
  EXPECT_EQ(fakes.win32.SendMessage(bare.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
  EXPECT_THAT(only(fakes.log, {"MoveWindow", "SetFocus", "DefWindowProcW"}), IsEmpty());
}

TEST_F(MessageTableTest, TitleBarFollowsTheAppsTheme) {
  create();
  struct Case {
    std::optional<DWORD> lightTheme;
    Log expected;
  };
  // The registry holds "light" while the window attribute is set to "dark", so 0 turns into 1 and
  // 1 into 0. With no registry value the attribute is left alone, though the registry is still
  // read.
  const Case cases[] = {
      {0, {"DwmSetWindowAttribute 20 1 4"}},
      {1, {"DwmSetWindowAttribute 20 0 4"}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    fakes.log.clear();
    fakes.win32.appsUseLightTheme = c.lightTheme;
    EXPECT_EQ(send(WM_DWMCOLORIZATIONCOLORCHANGED), 0);
    EXPECT_EQ(only(fakes.log, {"DwmSetWindowAttribute"}), c.expected);
    EXPECT_TRUE(containsCall(fakes.log, "RegGetValueW"));
  }
}

TEST_F(MessageTableTest, EngineAnswersFirstAndFontsReloadOnlyWithAController) {
  create();
  // An answer from the engine ends the handling: 7 is returned and the content is not moved.
  fakes.engine.answers[WM_SIZE] = 7;
  EXPECT_EQ(send(WM_SIZE), 7);
  EXPECT_FALSE(containsCall(fakes.log, "MoveWindow"));

  fakes.log.clear();
  EXPECT_EQ(send(host_testing::RecordingWin32Api::kEchoMessage), 4242);
  EXPECT_EQ(send(WM_FONTCHANGE), 0);
  // The engine reloads its fonts first, and the message still goes on to the default handler
  // afterwards.
  EXPECT_THAT(only(fakes.log, {"Engine.ReloadSystemFonts", "DefWindowProcW"}),
              ElementsAre("DefWindowProcW 1024", "Engine.ReloadSystemFonts", "DefWindowProcW 29"));

  // Without an engine a font change goes straight to the default.
  EngineHostWindow failed{EngineProject::FromBaseFolder("data")};
  // Creation reports failure, yet the native window exists and still receives messages, so the
  // handler has to cope with having no controller.
  fakes.engine.failCreate = true;
  ASSERT_FALSE(failed.CreateHostWindow(kTitle, {10, 10}, {640, 480}));
  fakes.log.clear();
  fakes.win32.SendMessage(failed.GetHandle(), WM_FONTCHANGE, 0, 0);
  EXPECT_THAT(only(fakes.log, {"Engine.ReloadSystemFonts", "DefWindowProcW"}),
              ElementsAre("DefWindowProcW 29"));
}

TEST_F(MessageTableTest, DestroyReleasesTheEngineAndQuitsOnlyWhenAsked) {
  // The second pass creates a window again on the same object, so closing must leave it reusable.
  for (const bool exitOnClose : {false, true}) {
    create();
    window.SetExitOnClose(exitOnClose);
    ASSERT_NE(window.controller(), nullptr);
    // Kept from before the close, because GetHandle returns null afterwards.
    const HWND handle = window.GetHandle();

    EXPECT_EQ(fakes.win32.SendMessage(handle, WM_CLOSE, 0, 0), 0);

    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_EQ(window.controller(), nullptr);
    EXPECT_FALSE(fakes.win32.IsWindow(handle));
    EXPECT_EQ(fakes.engine.liveControllers, 0);
    EXPECT_EQ(containsCall(fakes.log, "PostQuitMessage"), exitOnClose);
    // The window object lives on, so the class stays registered.
    EXPECT_TRUE(WindowClassRegistered());
    EXPECT_FALSE(containsCall(fakes.log, "UnregisterClassW"));
  }
}

TEST_F(MessageTableTest, ShowsTheWindowWhenTheEngineReportsItsFrame) {
  const HWND handle = create();
  EXPECT_FALSE(fakes.win32.window(handle)->visible);
  ASSERT_TRUE(fakes.engine.reportFrame());
  EXPECT_TRUE(fakes.win32.window(handle)->visible);
  EXPECT_THAT(only(fakes.log, {"ShowWindow"}), ElementsAre("ShowWindow 1"));
}
