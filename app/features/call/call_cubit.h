#pragma once

#include "core/state/cubit.h"
#include "features/call/call_state.h"

#include <QtQml/qqmlregistration.h>

// The one call of the application: open, minimized, full screen, and where its
// minimized window docks. Every operation is synchronous and emits at most once.
class CallCubit : public Cubit<CallState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isCallActive READ isCallActive NOTIFY stateChanged)
  Q_PROPERTY(bool isMinimized READ isMinimized NOTIFY stateChanged)
  Q_PROPERTY(bool isFullscreen READ isFullscreen NOTIFY stateChanged)
  Q_PROPERTY(QString meetUrl READ meetUrl NOTIFY stateChanged)
  Q_PROPERTY(QString meetLocationName READ meetLocationName NOTIFY stateChanged)
  Q_PROPERTY(bool hasDockRect READ hasDockRect NOTIFY stateChanged)
  Q_PROPERTY(QRectF dockRect READ dockRectOrEmpty NOTIFY stateChanged)

 public:
  explicit CallCubit(QObject* parent = nullptr) : Cubit<CallState>(CallState{}, parent) {}

  bool isCallActive() const { return state().isCallActive; }
  bool isMinimized() const { return state().isMinimized; }
  bool isFullscreen() const { return state().isFullscreen; }
  QString meetUrl() const { return state().meetUrl; }
  QString meetLocationName() const { return state().meetLocationName; }
  bool hasDockRect() const { return state().dockRect.has_value(); }
  QRectF dockRectOrEmpty() const { return state().dockRect.value_or(QRectF()); }

  // Opens a call in its window, replacing one that is open.
  Q_INVOKABLE void openCall(const QString& meetLocationName, const QString& meetUrl);
  // Back to no call.
  Q_INVOKABLE void closeCall();
  // The following change only an active call.
  Q_INVOKABLE void minimizeCall();
  Q_INVOKABLE void restoreCall();
  Q_INVOKABLE void toggleFullscreen();
  // Where a minimized window docks; none clears it (and does nothing without a call).
  void updateDockRect(std::optional<QRectF> rect);
  Q_INVOKABLE void reportDockRect(const QRectF& rect) { updateDockRect(rect); }
  Q_INVOKABLE void clearDockRect() { updateDockRect(std::nullopt); }
};
