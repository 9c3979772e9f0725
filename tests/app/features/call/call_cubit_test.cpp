// The call holder as sequences of operations: what each leaves and how often it emits.

#include "features/call/call_cubit.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Step = std::function<void(CallCubit&)>;

// State compared after a row's last step. An empty dock stands for no rectangle, written {} in the
// rows. A null QString compares equal to "", so a call opened without a location matches an empty
// one.
struct Expected {
  bool active;
  bool minimized;
  bool fullscreen;
  QString url;
  QString location;
  std::optional<QRectF> dock;
};

struct Row {
  const char* name;
  std::vector<Step> steps;
  // Emissions of the last step.
  int lastEmits;
  Expected after;
};

const Step open = [](CallCubit& c) { c.openCall(QStringLiteral("general"), QStringLiteral("https://m.test/a")); };
// Opens with a null location and another address, so the row that opens over a minimized, docked
// call shows both values replaced, the window back to normal and the dock dropped.
const Step openOther = [](CallCubit& c) { c.openCall(QString(), QStringLiteral("https://m.test/b")); };
const Step closeCall = [](CallCubit& c) { c.closeCall(); };
const Step minimize = [](CallCubit& c) { c.minimizeCall(); };
const Step restore = [](CallCubit& c) { c.restoreCall(); };
const Step fullscreen = [](CallCubit& c) { c.toggleFullscreen(); };
// Must stay the same rectangle as kDock, which the rows expect back.
const Step dock = [](CallCubit& c) { c.updateDockRect(QRectF(10, 600, 300, 56)); };
const Step undock = [](CallCubit& c) { c.updateDockRect(std::nullopt); };

const QRectF kDock(10, 600, 300, 56);

}  // namespace

TEST(CallCubitTest, OperationSequences) {
  // Without a call, minimize, restore, fullscreen and undock must leave the state alone and emit
  // nothing. A dock rectangle is the exception: it is stored and emitted even then.
  const Row rows[] = {
      {"open", {open}, 1, {true, false, false, "https://m.test/a", "general", {}}},
      {"minimize without a call", {minimize}, 0, {false, false, false, "", "", {}}},
      {"restore without a call", {restore}, 0, {false, false, false, "", "", {}}},
      {"fullscreen without a call", {fullscreen}, 0, {false, false, false, "", "", {}}},
      {"undock without a call", {undock}, 0, {false, false, false, "", "", {}}},
      {"dock without a call is kept", {dock}, 1, {false, false, false, "", "", kDock}},
      {"minimize", {open, minimize}, 1, {true, true, false, "https://m.test/a", "general", {}}},
      {"minimize leaves fullscreen", {open, fullscreen, minimize}, 1, {true, true, false, "https://m.test/a", "general", {}}},
      {"restore keeps fullscreen off", {open, minimize, restore}, 1, {true, false, false, "https://m.test/a", "general", {}}},
      {"fullscreen from minimized", {open, minimize, fullscreen}, 1, {true, false, true, "https://m.test/a", "general", {}}},
      {"fullscreen twice", {open, fullscreen, fullscreen}, 1, {true, false, false, "https://m.test/a", "general", {}}},
      {"open while minimized", {open, dock, minimize, openOther}, 1, {true, false, false, "https://m.test/b", "", {}}},
      {"close after a dock", {open, dock, closeCall}, 1, {false, false, false, "", "", {}}},
      {"dock then undock", {open, dock, undock}, 1, {true, false, false, "https://m.test/a", "general", {}}},
      {"same state again still emits", {open, minimize, minimize}, 1, {true, true, false, "https://m.test/a", "general", {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh holder for each row, so no state or emission carries over from the row before.
    CallCubit cubit;
    QSignalSpy emitted(&cubit, &CubitBase::stateChanged);
    int before = 0;
    for (const Step& step : row.steps) {
      // Overwritten ahead of each step, so after the loop it holds the count from before the last
      // one. For {open, minimize} it ends at 1 with 2 emissions in total, which gives the expected
      // 1.
      before = emitted.size();
      step(cubit);
    }
    EXPECT_EQ(emitted.size() - before, row.lastEmits);
    const CallState& s = cubit.state();
    EXPECT_EQ(s.isCallActive, row.after.active);
    EXPECT_EQ(s.isMinimized, row.after.minimized);
    EXPECT_EQ(s.isFullscreen, row.after.fullscreen);
    // Minimized and fullscreen exclude each other. This is checked apart from the row's own
    // values, so a row that wrongly expected both would still fail.
    EXPECT_FALSE(s.isMinimized && s.isFullscreen);
    EXPECT_EQ(s.meetUrl, row.after.url);
    EXPECT_EQ(s.meetLocationName, row.after.location);
    EXPECT_EQ(s.dockRect, row.after.dock);
    EXPECT_EQ(cubit.hasDockRect(), row.after.dock.has_value());
  }
}
