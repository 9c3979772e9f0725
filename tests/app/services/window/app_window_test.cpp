#include "services/window/app_window.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <memory>

using testing_support::waitUntil;

namespace {

// An offscreen window that counts the frames it has drawn.
struct CountingWindow {
  std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
  std::atomic<int> frames{0};

  CountingWindow() {
    window->resize(200, 100);
    window->setColor(Qt::darkCyan);
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [this] { ++frames; },
                     Qt::DirectConnection);
  }
  void showAndWaitForFrame() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntil([&] { return frames > 0; }));
  }
};

}  // namespace

TEST(AppWindow, CallbackAddedBeforeAttachRunsAfterTheFirstFrame) {
  AppWindow appWindow;
  CountingWindow w;
  int framesAtRun = -1;
  appWindow.addPostFrameCallback([&] { framesAtRun = w.frames; });
  EXPECT_EQ(framesAtRun, -1) << "ran synchronously";

  // Attached but not shown: no frame is drawn, so nothing runs.
  appWindow.attach(w.window.get());
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(framesAtRun, -1);

  w.window->show();
  ASSERT_TRUE(waitUntil([&] { return framesAtRun != -1; }));
  EXPECT_GE(framesAtRun, 1);
}

TEST(AppWindow, RunsQueuedCallbacksOnceInOrderAndDefersNestedOnes) {
  AppWindow appWindow;
  CountingWindow w;
  w.showAndWaitForFrame();
  appWindow.attach(w.window.get());

  QList<int> order;
  int outerFrames = -1;
  int nestedFrames = -1;
  appWindow.addPostFrameCallback([&] {
    order << 1;
    outerFrames = w.frames;
    appWindow.addPostFrameCallback([&] { order << 3; nestedFrames = w.frames; });
  });
  appWindow.addPostFrameCallback([&] { order << 2; });
  EXPECT_TRUE(order.isEmpty()) << "ran synchronously";

  // The window is idle: the callbacks must ask for the frames themselves.
  ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (QList<int>{1, 2, 3}));
  EXPECT_GT(nestedFrames, outerFrames) << "a callback added while running ran on the same frame";

  // Later frames run nothing again.
  const int seen = w.frames;
  w.window->update();
  ASSERT_TRUE(waitUntil([&] { return w.frames > seen; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(order.size(), 3);
}

TEST(AppWindow, WindowOperationsWithoutAWindowDoNothing) {
  AppWindow appWindow;
  bool ran = false;
  appWindow.addPostFrameCallback([&] { ran = true; });
  EXPECT_FALSE(appWindow.isMinimized());
  appWindow.restore();
  appWindow.show();
  appWindow.focus();
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_FALSE(ran);

  // A window that went away leaves the callbacks waiting for the next one.
  {
    CountingWindow gone;
    appWindow.attach(gone.window.get());
  }
  EXPECT_EQ(appWindow.window(), nullptr);
  CountingWindow next;
  appWindow.attach(next.window.get());
  next.window->show();
  EXPECT_TRUE(waitUntil([&] { return ran; }));
}

TEST(AppWindow, ShowsRestoresAndFocusesTheWindow) {
  AppWindow appWindow;
  CountingWindow w;
  appWindow.attach(w.window.get());

  appWindow.show();
  EXPECT_TRUE(w.window->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
  appWindow.focus();

  const struct {
    Qt::WindowStates before;
    Qt::WindowStates after;
  } cases[] = {
      {Qt::WindowMinimized, Qt::WindowNoState},
      {Qt::WindowMinimized | Qt::WindowMaximized, Qt::WindowMaximized},
      {Qt::WindowMaximized, Qt::WindowMaximized},
  };
  for (const auto& c : cases) {
    w.window->setWindowStates(c.before);
    EXPECT_EQ(appWindow.isMinimized(), c.before.testFlag(Qt::WindowMinimized)) << c.before.toInt();
    appWindow.restore();
    EXPECT_FALSE(appWindow.isMinimized()) << c.before.toInt();
    EXPECT_EQ(w.window->windowStates(), c.after) << c.before.toInt();
    EXPECT_TRUE(w.window->isVisible());
  }
}

namespace {

// As the desktop host does: the window's close becomes a message of its own, and the window goes.
class ClosingHostFilter : public QObject {
 public:
  int closes = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    ++closes;
    static_cast<QWindow*>(watched)->hide();
    return true;
  }
};

}  // namespace

// The guard is asked before a filter the window got after it was attached: it
// keeps the window open, and once it allows the close the window's own filters see it.
TEST(AppWindow, TheCloseGuardComesBeforeTheWindowsOwnFilters) {
  AppWindow appWindow;
  CountingWindow w;
  appWindow.attach(w.window.get());
  ClosingHostFilter host;
  w.window->installEventFilter(&host);
  w.showAndWaitForFrame();
  bool allow = false;
  int asked = 0;
  appWindow.setCloseGuard([&] {
    ++asked;
    return allow;
  });
  w.window->close();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(host.closes, 0);
  EXPECT_TRUE(w.window->isVisible());
  allow = true;
  w.window->close();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(host.closes, 1);
  EXPECT_FALSE(w.window->isVisible());
}
