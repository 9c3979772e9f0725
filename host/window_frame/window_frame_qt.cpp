// The window-frame component on the Qt stand-in: the main window is the Qt
// window that shows it.

#include "window_frame/window_frame.h"

#include "win32/qt_win32_api.h"
#include "win32_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QtMath>

namespace {

const QString kEdgeResizerName = QStringLiteral("tavrelEdgeResizer");

// Lets the frameless window be resized from a thin band along its edges.
class EdgeResizer : public QObject {
 public:
  // The window is also the QObject parent, so it deletes the resizer along with itself.
  explicit EdgeResizer(QWindow* window) : QObject(window), window_(window) {}

 protected:
  // Returning true swallows the event, and false lets the window handle it as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(mouse->position());
        if (mouse->button() != Qt::LeftButton || !edges) return false;
        // The press is swallowed only if the platform really starts a resize; otherwise the window
        // receives it as a normal click.
        return window_->startSystemResize(edges);
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With a button held the move belongs to a drag in the content, so neither the cursor nor
        // the event is touched.
        if (mouse->buttons() != Qt::NoButton) return false;
        const Qt::Edges edges = edgesAt(mouse->position());
        if (edges) {
          window_->setCursor(cursorFor(edges));
          shaped_ = true;
          return true;
        }
        // The cursor is reset only if this filter changed it, so that a cursor set by others is
        // not cleared on every move.
        if (shaped_) {
          window_->unsetCursor();
          shaped_ = false;
        }
        return false;
      }
      default:
        return false;
    }
  }

 private:
  static constexpr qreal kBand = 6;

  // Positions are relative to the window. At a width of 800, x from 0 up to but not including 6 is
  // the left edge and x from 794 is the right edge; a corner yields two edges at once. A maximised
  // or full-screen window has no resize band.
  Qt::Edges edgesAt(const QPointF& p) const {
    if (window_->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return {};
    Qt::Edges edges;
    if (p.x() < kBand) edges |= Qt::LeftEdge;
    if (p.x() >= window_->width() - kBand) edges |= Qt::RightEdge;
    if (p.y() < kBand) edges |= Qt::TopEdge;
    if (p.y() >= window_->height() - kBand) edges |= Qt::BottomEdge;
    return edges;
  }

  static Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
      // Top-left and bottom-right lie on the diagonal that falls to the right; the other two
      // corners take the opposite cursor.
      const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
      return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
  }

  QWindow* window_;
  bool shaped_ = false;
};

// Learns of the main window through the observer calls: windowCreated records its handle,
// surfaceAttached changes its frame, and windowDestroyed forgets it. The commands look the Qt
// window up afresh each time and do nothing when there is none.
class QtWindowFrameBackend final : public WindowFrameBackend, public QtWindowObserver {
 public:
  // Must run before the main window is created, since windowCreated is where that window is
  // recognised.
  void install(unsigned flags) override {
    flags_ = flags;
    QtWin32Api::instance().setObserver(this);
  }

  std::optional<LRESULT> handleMessage(HWND, UINT, WPARAM, LPARAM) override {
    // The frame is Qt's to draw here; no message needs an answer of ours.
    return std::nullopt;
  }

  void startDrag() override {
    if (QWindow* w = mainSurface()) w->startSystemMove();
  }
  void minimize() override {
    if (QWindow* w = mainSurface()) w->showMinimized();
  }
  void maximize() override {
    if (QWindow* w = mainSurface()) w->showMaximized();
  }
  void restore() override {
    if (QWindow* w = mainSurface()) w->showNormal();
  }
  bool isMaximized() override {
    QWindow* w = mainSurface();
    return w && (w->windowStates() & Qt::WindowMaximized);
  }
  void close() override {
    if (QWindow* w = mainSurface()) w->close();
  }

  void windowCreated(HWND window, const WString& className) override {
    // The first window of the host class becomes the main one; further ones are ignored until it
    // is destroyed.
    if (main_ || className != kHostWindowClassName) return;
    main_ = window;
    centreUnderPointer(window);
  }

  void surfaceAttached(HWND window, QWindow* surface) override {
    if (window != main_ || !(flags_ & kWindowFrameCustomFrame)) return;
    surface->setFlag(Qt::FramelessWindowHint, true);
    // Found by name: the resizer has no meta-object of its own, so a search by type
    // would take any child of the window.
    if (!surface->findChild<QObject*>(kEdgeResizerName, Qt::FindDirectChildrenOnly)) {
      auto* resizer = new EdgeResizer(surface);
      resizer->setObjectName(kEdgeResizerName);
      surface->installEventFilter(resizer);
    }
  }

  void windowDestroyed(HWND window) override {
    if (window == main_) main_ = nullptr;
  }

 private:
  QWindow* mainSurface() const { return main_ ? QtWin32Api::instance().surface(main_) : nullptr; }

  // Centred in the work area of the screen under the pointer, and never larger
  // than that area (a small or scaled screen).
  static void centreUnderPointer(HWND window) {
    // Screens and the pointer can only be queried once a QGuiApplication exists.
    if (!qGuiApp) return;
    QtWin32Api& api = QtWin32Api::instance();
    const auto* data = api.window(window);
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!data || !screen) return;
    // The stored rectangle is in device pixels and Qt's screen geometry in logical ones, so the
    // size is divided by the ratio and the result multiplied back. With ratio 2, a work area of
    // 1440 by 900 at the origin and a 1600 by 1200 window, the logical size is 800 by 600 and the
    // position 320, 150; SetWindowPos receives 640, 300, 1600, 1200.
    const qreal ratio = screen->devicePixelRatio();
    const QRect work = screen->availableGeometry();
    const qreal width = qMin<qreal>(work.width(), (data->rect.right - data->rect.left) / ratio);
    const qreal height = qMin<qreal>(work.height(), (data->rect.bottom - data->rect.top) / ratio);
    const qreal x = work.x() + (work.width() - width) / 2;
    const qreal y = work.y() + (work.height() - height) / 2;
    // The size is rounded down so that a fraction cannot push it past the work area.
    api.SetWindowPos(window, nullptr, qRound(x * ratio), qRound(y * ratio), qFloor(width * ratio),
                     qFloor(height * ratio), SWP_NOZORDER | SWP_NOACTIVATE);
  }

  unsigned flags_ = 0;
  HWND main_ = nullptr;
};

}  // namespace

WindowFrameBackend& PlatformWindowFrameBackend() {
  static QtWindowFrameBackend backend;
  return backend;
}
