#pragma once

#include "window_frame_api.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// The window strip's actions: through the host program's window-frame table
// when the program has one, otherwise on the QWindow itself.
class WindowFrame : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The table every WindowFrame uses from now on; null goes back to looking it up.
  static void overrideTable(const WindowFrameApiTable* table);

  Q_INVOKABLE void startDrag(QWindow* window);
  Q_INVOKABLE void minimize(QWindow* window);
  // Restores a maximised window, maximises any other.
  Q_INVOKABLE void toggleMaximize(QWindow* window);
  Q_INVOKABLE bool isMaximized(QWindow* window) const;
  Q_INVOKABLE void close(QWindow* window);

 private:
  static const WindowFrameApiTable* table();
};
