// The floating call window's geometry: first layout, limits, drags, resizes,
// a shrinking area and the modes.

#include "features/call/call_window_geometry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Compares with a tolerance, since sizes such as 686.4 have no exact binary form.
void expectRect(const QRectF& actual, const QRectF& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

// Reads the stored rectangle, with no mode laid over it.
QRectF normal(const CallWindowGeometry& g) { return g.shown(false, false, std::nullopt).rect; }

}  // namespace

TEST(CallWindowGeometryTest, FirstLayoutIsCentredWithinTheLimits) {
  // The usable area is what remains after the insets and 16 px on each side. For 1280 × 800 that
  // is 1248 × 768, and 686.4 × 460.8 is 55% by 60% of it. At 500 × 400 those shares would give
  // 257.4 × 220.8, so the minimum 360 × 260 applies. At 300 × 250 even that does not fit and the
  // window takes the whole 268 × 218. A top inset of 40 lowers and shortens the window. An area
  // smaller than its margins still yields 1 × 1.
  const struct {
    QSizeF area;
    QMarginsF insets;
    QRectF expected;
  } rows[] = {
      {{1280, 800}, {}, {296.8, 169.6, 686.4, 460.8}},
      {{500, 400}, {}, {70, 70, 360, 260}},
      {{300, 250}, {}, {16, 16, 268, 218}},
      {{1280, 800}, {0, 40, 0, 0}, {296.8, 201.6, 686.4, 436.8}},
      {{10, 10}, {}, {16, 16, 1, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.area.width());
    CallWindowGeometry g;
    g.layout(row.area, row.insets);
    expectRect(normal(g), row.expected);
  }
}

TEST(CallWindowGeometryTest, DragsAndResizesStayInside) {
  CallWindowGeometry g;
  g.layout({1280, 800});
  // Past every edge: the window stops 16 px inside.
  const struct {
    QPointF delta;
    QPointF position;
  } drags[] = {{{-5000, 0}, {16, 169.6}}, {{0, -5000}, {16, 16}}, {{5000, 0}, {1280 - 16 - 686.4, 16}},
               {{0, 5000}, {1280 - 16 - 686.4, 800 - 16 - 460.8}}};
  // The drags build on each other: the second row starts at x = 16, where the first one stopped.
  for (const auto& drag : drags) {
    g.drag(drag.delta);
    expectRect(normal(g), QRectF(drag.position, QSizeF(686.4, 460.8)));
  }

  // Resizing: never below 360 × 260 nor beyond the usable area, then kept inside.
  g.resize({-5000, -5000});
  expectRect(normal(g), QRectF(1280 - 16 - 686.4, 800 - 16 - 460.8, 360, 260));
  // Full size fits only at (16, 16), so growing also pulls the corner back.
  g.resize({5000, 5000});
  expectRect(normal(g), QRectF(16, 16, 1248, 768));

  // A small area: pinned at the corner, enlarged up to the minimum size only.
  CallWindowGeometry small;
  small.layout({300, 250});
  // The usable 268 × 218 is below the minimum size, so here the minimum becomes the upper limit,
  // although the window then reaches past the area.
  small.resize({500, 500});
  expectRect(normal(small), QRectF(16, 16, 360, 260));
  // A window larger than the usable area has no room to move and stays at the corner.
  small.drag({100, 100});
  expectRect(normal(small), QRectF(16, 16, 360, 260));
}

TEST(CallWindowGeometryTest, AShrinkingAreaShrinksAndPushesTheWindow) {
  CallWindowGeometry g;
  g.layout({1280, 800});
  g.drag({5000, 5000});
  // The size still fits into 768 × 568, so the window is only pushed, from (577.6, 323.2) to
  // (97.6, 123.2).
  g.layout({800, 600});
  expectRect(normal(g), QRectF(800 - 16 - 686.4, 600 - 16 - 460.8, 686.4, 460.8));
  // Now 568 × 368 is all there is, and the size gives way too.
  g.layout({600, 400});
  expectRect(normal(g), QRectF(16, 16, 568, 368));
  // Growing again keeps the held size.
  g.layout({1280, 800});
  // Only the first layout centres the window; later ones leave position and size alone when they
  // fit.
  expectRect(normal(g), QRectF(16, 16, 568, 368));
}

TEST(CallWindowGeometryTest, ModesFromTheState) {
  CallWindowGeometry g;
  g.layout({1280, 800}, {0, 40, 0, 0});
  // Moves the window off its first position, to (16, 301.6), so a mode that reset the geometry
  // would show up at the end.
  g.drag({-5000, 100});
  const QRectF stored = normal(g);
  const QRectF dock(20, 700, 300, 60);
  // Minimized is decided first, then fullscreen. The dock rectangle matters only while minimized:
  // the last two rows pass one and it is ignored. Fullscreen starts at y = 56, the inset of 40
  // plus 16, and is 800 - 40 - 32 = 728 high.
  const struct {
    const char* name;
    bool minimized;
    bool fullscreen;
    std::optional<QRectF> dock;
    CallWindowMode mode;
    QRectF rect;
    bool barrier;
  } rows[] = {
      {"docked", true, false, dock, CallWindowMode::docked, dock, false},
      {"docked beats fullscreen", true, true, dock, CallWindowMode::docked, dock, false},
      {"hidden", true, false, std::nullopt, CallWindowMode::hidden, QRectF(stored.topLeft(), QSizeF(1, 1)), false},
      {"fullscreen", false, true, dock, CallWindowMode::fullscreen, QRectF(16, 56, 1248, 728), true},
      {"normal", false, false, dock, CallWindowMode::normal, stored, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CallWindowShown shown = g.shown(row.minimized, row.fullscreen, row.dock);
    EXPECT_EQ(shown.mode, row.mode);
    expectRect(shown.rect, row.rect);
    EXPECT_EQ(shown.barrier, row.barrier);
    // In every mode listed, the window takes the pointer exactly when the barrier is up.
    EXPECT_EQ(shown.interactive, row.barrier);
  }
  // The stored geometry survives the other modes.
  expectRect(normal(g), stored);
}

TEST(CallWindowGeometryTest, LayoutObjectIgnoresPointerOutsideTheNormalMode) {
  CallWindowLayout layout;
  QSignalSpy shown(&layout, &CallWindowLayout::shownChanged);
  layout.setAreaWidth(1280);
  EXPECT_EQ(shown.size(), 0);  // no height yet
  layout.setAreaHeight(800);
  EXPECT_EQ(layout.modeName(), "normal");
  EXPECT_NEAR(layout.shownWidth(), 686.4, 1e-6);
  EXPECT_NEAR(layout.pageHeight(), 460.8 - 53, 1e-6);
  layout.setFullscreen(true);
  // Neither call may reach the stored geometry while fullscreen. If one did, it would show only
  // after leaving, as an x or width other than the first.
  layout.drag(50, 50);
  layout.resize(50, 50);
  layout.setFullscreen(false);
  EXPECT_NEAR(layout.shownX(), 296.8, 1e-6);
  EXPECT_NEAR(layout.shownWidth(), 686.4, 1e-6);
  layout.setMinimized(true);
  EXPECT_EQ(layout.modeName(), "hidden");
  // Zero rather than a negative number, although the hidden window is just 1 px high.
  EXPECT_EQ(layout.pageHeight(), 0);
  EXPECT_FALSE(layout.barrier());
}
