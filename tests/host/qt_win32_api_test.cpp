#include "support/await.h"
#include "win32/qt_win32_api.h"
#include "win32/win32_api.h"
#include "win32_window.h"
#include "window_frame/window_frame.h"

#include <QQuickWindow>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// A host window whose content is a Qt window of the test's own.
class ContentHost : public Win32Window {
 public:
  explicit ContentHost(QWindow* content) : content_(content) {}

  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> messages;

  bool received(UINT message, WPARAM wParam, LPARAM lParam) const {
    for (const auto& m : messages)
      if (m.message == message && m.wParam == wParam && m.lParam == lParam) return true;
    return false;
  }

 protected:
  bool AfterCreate() override {
    AttachContent(reinterpret_cast<HWND>(content_->winId()));
    return true;
  }
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    return Win32Window::HandleMessage(window, message, wParam, lParam);
  }

 private:
  QWindow* content_;
};

// The size of the last resize event Qt delivered to a window.
class ResizeWatch : public QObject {
 public:
  explicit ResizeWatch(QWindow* window) { window->installEventFilter(this); }
  QSize last;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) last = static_cast<QResizeEvent*>(event)->size();
    return false;
  }
};

LPARAM sizeParam(int width, int height) { return static_cast<LPARAM>(height) << 16 | width; }

}  // namespace

// The stand-in on Qt, with the window-frame component on top, as the program runs it.
TEST(QtWin32Api, RunsTheMainWindowOnItsQtContentUntilItCloses) {
  ASSERT_EQ(&Win32(), &QtWin32Api::instance());
  ASSERT_TRUE(WindowFrameFlags() & kWindowFrameCustomFrame);
  const WindowFrameApiTable& frame = WindowFrameApi;
  frame.minimize();  // no main window yet: nothing happens
  EXPECT_FALSE(frame.isMaximized());

  QQuickWindow content;
  ContentHost host(&content);
  ASSERT_TRUE(host.CreateHostWindow(W32TEXT("korvane_tavrel"), {10, 10}, {400, 300}));

  // Hidden, frameless, titled and centred in the work area under the pointer.
  const QRect work = content.screen()->availableGeometry();
  EXPECT_EQ(content.geometry(),
            QRect(work.x() + (work.width() - 400) / 2, work.y() + (work.height() - 300) / 2, 400, 300));
  EXPECT_TRUE(content.flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(content.title(), QStringLiteral("korvane_tavrel"));
  EXPECT_FALSE(content.isVisible());

  EXPECT_FALSE(host.ShowNormal());  // it was hidden before
  ASSERT_TRUE(waitUntil([&] { return content.isExposed(); }));

  // The frameless window shows the resize cursor along its edges.
  QTest::mouseMove(&content, QPoint(2, 150));
  EXPECT_EQ(content.cursor().shape(), Qt::SizeHorCursor);
  QTest::mouseMove(&content, QPoint(398, 298));
  EXPECT_EQ(content.cursor().shape(), Qt::SizeFDiagCursor);
  QTest::mouseMove(&content, QPoint(200, 150));
  EXPECT_EQ(content.cursor().shape(), Qt::ArrowCursor);

  frame.maximize();
  ASSERT_TRUE(waitUntil([&] { return frame.isMaximized(); }));
  frame.restore();
  ASSERT_TRUE(waitUntil([&] { return !frame.isMaximized(); }));
  ResizeWatch watch(&content);
  content.resize(500, 350);
  ASSERT_TRUE(waitUntil([&] { return watch.last == QSize(500, 350); }));
  frame.close();
  EXPECT_TRUE(content.isVisible());  // closing is the host's to do

  host.SetExitOnClose(true);
  QTimer guard;  // against a hang
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { Win32().PostQuitMessage(1); });
  guard.start(10000);
  MSG message{};
  while (Win32().GetMessageW(&message, nullptr, 0, 0) > 0) {
    Win32().TranslateMessage(&message);
    Win32().DispatchMessageW(&message);
  }

  EXPECT_EQ(message.wParam, 0u) << "the loop ended on the guard, not on the window's destruction";
  EXPECT_TRUE(host.received(WM_SIZE, SIZE_RESTORED, sizeParam(500, 350)));
  EXPECT_TRUE(host.received(WM_CLOSE, 0, 0));
  EXPECT_TRUE(host.received(WM_DESTROY, 0, 0));
  EXPECT_EQ(host.GetHandle(), nullptr);
  EXPECT_FALSE(content.isVisible());
  EXPECT_FALSE(frame.isMaximized());
}
