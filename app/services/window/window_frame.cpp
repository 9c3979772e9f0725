/*
 * Carries out each window action through the host's function table when table() gives one, and
 * otherwise on the QWindow passed in, where null does nothing. With a table the window argument is
 * not used.
 */
#include "services/window/window_frame.h"

namespace {

const WindowFrameApiTable* g_override = nullptr;

}  // namespace

void WindowFrame::overrideTable(const WindowFrameApiTable* table) { g_override = table; }

const WindowFrameApiTable* WindowFrame::table() {
  // The override is checked on each call, so it takes effect at once. The lookup below runs only
  // once, on the first call without an override, and its result is kept for the process, even when
  // it is null.
  if (g_override) return g_override;
  static const WindowFrameApiTable* found = [] {
    const WindowFrameApiTable* t = FindWindowFrameApi();
    // A program built against an older, shorter table is not used.
    return t && t->size >= sizeof(WindowFrameApiTable) ? t : nullptr;
  }();
  return found;
}

void WindowFrame::startDrag(QWindow* window) {
  if (const auto* t = table()) return t->startDrag();
  if (window) window->startSystemMove();
}

void WindowFrame::minimize(QWindow* window) {
  if (const auto* t = table()) return t->minimize();
  if (window) window->showMinimized();
}

void WindowFrame::toggleMaximize(QWindow* window) {
  if (const auto* t = table()) {
    if (t->isMaximized()) {
      t->restore();
    } else {
      t->maximize();
    }
    return;
  }
  if (!window) return;
  if (isMaximized(window)) {
    window->showNormal();
  } else {
    window->showMaximized();
  }
}

bool WindowFrame::isMaximized(QWindow* window) const {
  if (const auto* t = table()) return t->isMaximized();
  return window && window->visibility() == QWindow::Maximized;
}

void WindowFrame::close(QWindow* window) {
  if (const auto* t = table()) return t->close();
  if (window) window->close();
}
