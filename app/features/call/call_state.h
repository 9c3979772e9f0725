#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// The one call of the application and its floating window. No equality on
// purpose: every emitted state reaches the listeners.
struct CallState {
  // A call window exists.
  bool isCallActive = false;
  // The window is hidden (or docked) and the call goes on.
  bool isMinimized = false;
  // The window fills the application.
  bool isFullscreen = false;
  // The meeting page's address.
  QString meetUrl;
  // Where a minimized window docks (the messenger's active-call panel), in window coordinates.
  std::optional<QRectF> dockRect;
  // Where the call belongs, as the active-call panel shows it; empty when none.
  QString meetLocationName;

  struct Changes {
    std::optional<bool> isCallActive{};
    std::optional<bool> isMinimized{};
    std::optional<bool> isFullscreen{};
    std::optional<QString> meetUrl{};
    // Given: the new dock rectangle, none included.
    std::optional<std::optional<QRectF>> dockRect{};
    std::optional<QString> meetLocationName{};
  };
  CallState copyWith(const Changes& changes) const {
    CallState next = *this;
    if (changes.isCallActive) next.isCallActive = *changes.isCallActive;
    if (changes.isMinimized) next.isMinimized = *changes.isMinimized;
    if (changes.isFullscreen) next.isFullscreen = *changes.isFullscreen;
    if (changes.meetUrl) next.meetUrl = *changes.meetUrl;
    if (changes.dockRect) next.dockRect = *changes.dockRect;
    if (changes.meetLocationName) next.meetLocationName = *changes.meetLocationName;
    return next;
  }
};
