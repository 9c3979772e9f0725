/*
 * Shows emulated host windows through real Qt windows. Once adoptForeign ties a view to a host
 * window, surfaces_ maps the handle to that view and to an event filter. Geometry then runs both
 * ways: applyGeometry pushes the host's pixel rectangle to Qt, and takeGeometryFromSurface pulls
 * user moves and resizes back, with applying_ stopping the two from chasing each other. Qt events
 * become posted messages, and posting one ends the nested Qt loop in which waitForMessages sits.
 * windowDestroyed undoes the tie but leaves the view itself alive.
 */
#include "win32/qt_win32_api.h"

#include "tavrel_engine_qt.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>
#include <limits>

// The threshold is warning, so the qCDebug lines below stay silent until a logging rule enables
// this category.
Q_LOGGING_CATEGORY(lcHostWindow, "tavrel.host.window", QtWarningMsg)

namespace {

// Position and size are rounded separately, so the pixel size does not change as the window moves.
// At ratio 1.5, x 1 and width 3 give left 2 and right 2 + 5 = 7; rounding the right edge itself
// would give 6.
RECT toPixels(const QRect& r, qreal ratio) {
  const LONG left = std::lround(r.x() * ratio);
  const LONG top = std::lround(r.y() * ratio);
  return RECT{left, top, left + LONG(std::lround(r.width() * ratio)),
              top + LONG(std::lround(r.height() * ratio))};
}

// Sizes are kept to at least 1, so an empty or tiny rectangle still gives Qt a valid window: 1
// pixel at ratio 3 rounds to 0 and is raised to 1.
QRect fromPixels(const RECT& r, qreal ratio) {
  return QRect(qRound(r.left / ratio), qRound(r.top / ratio),
               qMax(1, qRound((r.right - r.left) / ratio)), qMax(1, qRound((r.bottom - r.top) / ratio)));
}

// Packs the width into the low word and the height into the high word, as WM_SIZE carries them:
// 800 by 600 becomes 0x02580320. The cast to DWORD comes before the shift so that a large height
// cannot overflow a signed int.
LPARAM sizeParam(int width, int height) {
  return static_cast<LPARAM>((static_cast<DWORD>(height & 0xFFFF) << 16) | (width & 0xFFFF));
}

// WM_DPICHANGED carries the horizontal and vertical DPI in one value; both are the same here, so
// 144 becomes 0x00900090.
WPARAM dpiParam(unsigned dpi) { return static_cast<WPARAM>((dpi & 0xFFFF) << 16 | (dpi & 0xFFFF)); }

// 96 DPI is Windows' 100% scale, so a ratio of 1.5 gives 144 and a null window gives 96.
unsigned dpiOf(const QWindow* window) {
  return static_cast<unsigned>(qRound(96.0 * (window ? window->devicePixelRatio() : 1.0)));
}

}  // namespace

// Turns the surface's Qt events into the host window's messages. They are
// posted, never sent, so the host runs them from its message loop and not
// from inside Qt's handling of the surface.
class QtWin32Api::SurfaceFilter : public QObject {
 public:
  SurfaceFilter(QtWin32Api* api, HWND window) : api_(api), window_(window) {}
  // The DPI last reported to the host window. A move between screens of equal scale leaves it
  // unchanged and posts nothing.
  unsigned dpi = 96;

 protected:
  // Returning false lets Qt go on handling the event; only Close is held back.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* surface = qobject_cast<QWindow*>(watched);
    if (!surface) return false;
    switch (event->type()) {
      case QEvent::Close:
        // Ignoring the event keeps the Qt window open, and the window procedure decides what
        // WM_CLOSE does.
        event->ignore();
        api_->PostMessage(window_, WM_CLOSE, 0, 0);
        return true;
      case QEvent::Move:
        // Skipped while our own setGeometry runs, or rounding would creep into the host rectangle:
        // at ratio 1.5, 100 pixels become 67 units, which convert back to 101.
        if (!api_->applying_) api_->takeGeometryFromSurface(window_);
        break;
      case QEvent::Resize: {
        if (!api_->applying_) api_->takeGeometryFromSurface(window_);
        const Qt::WindowStates states = surface->windowStates();
        // Minimized is tested first because Qt can report a window as minimized and maximized at
        // once.
        const WPARAM kind = states & Qt::WindowMinimized   ? SIZE_MINIMIZED
                            : states & Qt::WindowMaximized ? SIZE_MAXIMIZED
                                                           : SIZE_RESTORED;
        // Read after the rectangle was updated, so WM_SIZE carries the new size. A client area
        // starts at 0,0, which makes right and bottom its width and height.
        RECT client{};
        api_->GetClientRect(window_, &client);
        api_->PostMessage(window_, WM_SIZE, kind, sizeParam(client.right, client.bottom));
        break;
      }
      case QEvent::WindowActivate:
        api_->PostMessage(window_, WM_ACTIVATE, WA_ACTIVE, 0);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QtWin32Api* api_;
  HWND window_;
};

Win32Api& PlatformWin32Api() { return QtWin32Api::instance(); }

QtWin32Api& QtWin32Api::instance() {
  // Never destroyed: windows may still be torn down while the process exits.
  static QtWin32Api* api = new QtWin32Api();
  return *api;
}

QtWin32Api::QtWin32Api() = default;
// Defined here because destroying surfaces_ needs the complete SurfaceFilter, which the header
// only declares.
QtWin32Api::~QtWin32Api() = default;

// A screen that contains the point wins at once; otherwise the smallest squared distance does, and
// the first screen wins a tie. The application call comes first because Qt has no screens to list
// before an application exists.
HMONITOR QtWin32Api::MonitorFromPoint(POINT point, DWORD flags) {
  TavrelEnsureApplication();
  QScreen* nearest = nullptr;
  double best = std::numeric_limits<double>::max();
  for (QScreen* screen : QGuiApplication::screens()) {
    const RECT r = toPixels(screen->geometry(), screen->devicePixelRatio());
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
      return reinterpret_cast<HMONITOR>(screen);
    // The right and bottom edges lie outside the screen, hence the + 1: with right at 1920, a
    // point at x 1920 is 1 pixel away, not 0.
    const double dx = point.x < r.left ? r.left - point.x : point.x >= r.right ? point.x - r.right + 1 : 0;
    const double dy = point.y < r.top ? r.top - point.y : point.y >= r.bottom ? point.y - r.bottom + 1 : 0;
    if (dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = screen;
    }
  }
  return flags == MONITOR_DEFAULTTONEAREST ? reinterpret_cast<HMONITOR>(nearest) : nullptr;
}

// Also null when the view was deleted by its owner, since the QPointer clears itself then.
QWindow* QtWin32Api::surface(HWND window) const {
  const auto it = surfaces_.find(window);
  return it == surfaces_.end() ? nullptr : it->second.window.data();
}

qreal QtWin32Api::pixelRatio(HWND window) const {
  if (QWindow* s = surface(window)) return s->devicePixelRatio();
  QScreen* primary = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  return primary ? primary->devicePixelRatio() : 1.0;
}

bool QtWin32Api::waitForMessages() {
  if (!qGuiApp) return false;
  QEventLoop loop;
  waiting_ = &loop;
  // Cleared before the loop starts, so that a true value afterwards can only come from a message
  // posted during this wait.
  woken_ = false;
  loop.exec();
  waiting_ = nullptr;
  // Without a message the loop was ended by the application quitting.
  return woken_;
}

void QtWin32Api::messagePosted() {
  woken_ = true;
  if (waiting_) waiting_->quit();
}

void QtWin32Api::windowCreated(HWND window) {
  if (observer_) observer_->windowCreated(window, this->window(window)->className);
}

void QtWin32Api::windowDestroyed(HWND window) {
  const auto it = surfaces_.find(window);
  if (it != surfaces_.end()) {
    if (QWindow* s = it->second.window) {
      // The filter goes before hide(), so hiding cannot post messages to a window that is being
      // destroyed.
      s->removeEventFilter(it->second.filter.get());
      QObject::disconnect(s, nullptr, it->second.filter.get(), nullptr);
      s->hide();
    }
    surfaces_.erase(it);
  }
  if (observer_) observer_->windowDestroyed(window);
}

void QtWin32Api::geometryChanged(HWND window) { applyGeometry(window); }

void QtWin32Api::applyGeometry(HWND window) {
  QWindow* s = surface(window);
  const Window* w = this->window(window);
  if (!s || !w) return;
  applying_ = true;
  s->setGeometry(fromPixels(w->rect, s->devicePixelRatio()));
  applying_ = false;
}

void QtWin32Api::takeGeometryFromSurface(HWND window) {
  QWindow* s = surface(window);
  Window* w = windowData(window);
  if (s && w) w->rect = toPixels(s->geometry(), s->devicePixelRatio());
}

// A command for a window without a surface is dropped; adoptForeign makes up for it by showing the
// content of a host that is already visible.
void QtWin32Api::showCommand(HWND window, int command) {
  const auto it = surfaces_.find(window);
  if (it == surfaces_.end() || !it->second.window) return;
  QWindow* s = it->second.window;
  switch (command) {
    case SW_HIDE:
      s->hide();
      return;
    case SW_MAXIMIZE:
      s->showMaximized();
      break;
    case SW_MINIMIZE:
      s->showMinimized();
      break;
    default:
      s->showNormal();
      break;
  }
  if (!it->second.shown) {
    it->second.shown = true;
    watchFirstFrame(window, s);
  }
}

void QtWin32Api::watchFirstFrame(HWND window, QWindow* surface) {
  qCDebug(lcHostWindow).noquote() << "shown:" << surface->title() << surface->geometry();
  // For automated runs: close the window as the user would once it has drawn.
  if (qEnvironmentVariableIsEmpty("TAVREL_HOST_CLOSE_AFTER_FIRST_FRAME")) return;
  // Only a QQuickWindow signals its frames; for other windows the close is posted at once.
  auto* quick = qobject_cast<QQuickWindow*>(surface);
  if (!quick) {
    PostMessage(window, WM_CLOSE, 0, 0);
    return;
  }
  // Frames queued before the disconnect still arrive; only the first counts.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(
      quick, &QQuickWindow::frameSwapped, surfaces_[window].filter.get(),
      [this, window, connection] {
        // The handler needs its own connection, which exists only after connect returns, so both
        // share it through the pointer. Emptying it marks the first frame as handled.
        if (!*connection) return;
        QObject::disconnect(*connection);
        *connection = QMetaObject::Connection();
        qCDebug(lcHostWindow) << "first frame drawn; closing";
        PostMessage(window, WM_CLOSE, 0, 0);
      },
      Qt::QueuedConnection);
}

void QtWin32Api::focusRequested(HWND window) {
  QWindow* s = surface(window);
  // The handle may belong to the view itself and not to its host, so the Qt windows are searched
  // as well.
  if (!s) s = qtWindow(window);
  if (s && s->isVisible() && !s->isActive()) s->requestActivate();
}

// The platform handle is checked before winId(), because winId() would create a native window for
// a view that has none yet.
QWindow* QtWin32Api::qtWindow(HWND handle) {
  if (!qGuiApp || !handle) return nullptr;
  const auto id = reinterpret_cast<WId>(handle);
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->handle() && w->winId() == id) return w;
  return nullptr;
}

// Makes the child's Qt window the content of the host window. The order counts: the filter is in
// place before geometry is applied, and the observer hears of the surface before it is shown. The
// result is null whether or not a view was adopted.
HWND QtWin32Api::adoptForeign(HWND child, HWND parent) {
  QWindow* content = qtWindow(child);
  const Window* host = window(parent);
  if (!content || !host) return nullptr;
  // Otherwise Qt could end the application when the surface closes, before the host has handled
  // its own shutdown.
  QGuiApplication::setQuitOnLastWindowClosed(false);

  Surface& entry = surfaces_[parent];
  if (entry.window && entry.filter) entry.window->removeEventFilter(entry.filter.get());
  entry.window = content;
  entry.filter = std::make_unique<SurfaceFilter>(this, parent);
  entry.filter->dpi = dpiOf(content);
  content->installEventFilter(entry.filter.get());
  content->setTitle(QString::fromUtf16(host->title.data(), qsizetype(host->title.size())));
  applyGeometry(parent);

  SurfaceFilter* filter = entry.filter.get();
  // The filter is the context object, so the connection ends with it and the captured pointer
  // cannot outlive it.
  QObject::connect(content, &QWindow::screenChanged, filter, [this, parent, filter](QScreen*) {
    QWindow* s = surface(parent);
    const unsigned dpi = dpiOf(s);
    if (!s || dpi == filter->dpi) return;
    filter->dpi = dpi;
    // The message carries a pointer that is read later, so the rectangle lives in the map entry,
    // whose address stays put until the window is destroyed.
    RECT& suggested = surfaces_[parent].suggested;
    suggested = toPixels(s->geometry(), s->devicePixelRatio());
    PostMessage(parent, WM_DPICHANGED, dpiParam(dpi), reinterpret_cast<LPARAM>(&suggested));
  });

  if (observer_) observer_->surfaceAttached(parent, content);
  if (host->visible) showCommand(parent, SW_SHOWNORMAL);
  return nullptr;
}

// Nothing is moved: true only says that the child is the content of some host window.
bool QtWin32Api::moveForeign(HWND child, int, int, int, int) {
  // The content fills its host window, whose geometry it already follows.
  QWindow* content = qtWindow(child);
  if (!content) return false;
  for (const auto& [handle, entry] : surfaces_)
    if (entry.window == content) return true;
  return false;
}
