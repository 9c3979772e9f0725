#include "e2e/keyboard_walk.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The settings list follows the keys: on windows too short for it, each control
// Tab reaches shows whole with its ring, down to the last.

namespace e2e {
namespace {

// Puts the window back to its layout's size when the row ends, however it ends.
struct KivSizeBack {
  Program& p;
  QSize size;
  ~KivSizeBack() { p.resize(size); }
};

// The settings by keys: wide, the profile chip; narrow, the bottom bar's profile tab
// (and its back arrow while the tab shows a page of its own).
void kivOpenSettings(Program& p) {
  const QString opener = p.narrow() ? QStringLiteral("bottomBarItem_4") : QStringLiteral("profileChip");
  ASSERT_TRUE(kwTabTo(p, opener)) << "Tab never reached " << opener.toStdString() << "; at " << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  if (p.narrow() && !waitFor([&] { return p.top("branch4") == QLatin1String("Profile"); }, 2s)) {
    ASSERT_TRUE(kwTabTo(p, "appBarBack")) << "at " << kwFocusName(p).toStdString();
    p.key(Qt::Key_Return);
  }
  ASSERT_NE(p.await("profileSettingsView"), nullptr);
}

// Tab from wherever the keys are into the settings and on to "Browse builds": each
// control inside shows its whole ring in the window and the list.
void kivTabDownTheSettings(Program& p, QSize size) {
  const KivSizeBack back{p, p.view()->size()};
  p.resize(size);
  kivOpenSettings(p);
  if (::testing::Test::HasFatalFailure()) return;
  QQuickItem* settings = p.await("profileSettingsView");
  ASSERT_NE(settings, nullptr);
  QStringList passed;
  for (int i = 0; i < 60 && !kwFocusIs(p, "browseBuildsRow"); ++i) {
    p.key(Qt::Key_Tab);
    QQuickItem* focused = kwFocused(p);
    if (!focused || !settings->isAncestorOf(focused)) continue;
    passed << kwFocusName(p);
    EXPECT_TRUE(kwRingShown(p)) << "no whole ring on " << kwFocusName(p).toStdString();
  }
  EXPECT_TRUE(kwFocusIs(p, "browseBuildsRow")) << "at " << kwFocusName(p).toStdString() << "; passed "
                                               << passed.join(", ").toStdString();
  EXPECT_GE(passed.size(), 9) << passed.join(", ").toStdString();
}

}  // namespace

E2E_TABLE(keysInView, Stage::signedIn) {
  return {
      {"settings", "Tab down the panel at 1280×720", "each control shows whole with its ring, Browse builds too",
       wideOnly, [](Program& p) { kivTabDownTheSettings(p, {1280, 720}); }},
      {"settings", "Tab down the list at 700×760", "each control shows whole with its ring, Browse builds too",
       narrowOnly, [](Program& p) { kivTabDownTheSettings(p, {700, 760}); }},
      // A window 700 px high at scale 2 lays out as one 350 high.
      {"settings", "Tab down the list at 640×350 (a 1280×700 window at scale 2)",
       "each control shows whole with its ring above the bottom bar, Logout and Browse builds too", narrowOnly,
       [](Program& p) { kivTabDownTheSettings(p, {640, 350}); }},
  };
}

}  // namespace e2e
