#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// The floating call window.
struct CallState {
  bool isCallActive = false;
  bool isMinimized = false;
  bool isFullscreen = false;
  QString meetUrl;
  QString locationName;
  // Where the minimized window sits; none lets the window choose.
  std::optional<QRectF> dockRect;

  friend bool operator==(const CallState&, const CallState&) = default;
};
