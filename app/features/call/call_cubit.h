#pragma once

#include "core/state/cubit.h"
#include "features/call/call_state.h"

#include <QtQml/qqmlregistration.h>

// The state of the call window: whether a call is open, minimized or full screen.
class CallCubit : public Cubit<CallState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isCallActive READ isCallActive NOTIFY stateChanged)
  Q_PROPERTY(bool isMinimized READ isMinimized NOTIFY stateChanged)
  Q_PROPERTY(bool isFullscreen READ isFullscreen NOTIFY stateChanged)
  Q_PROPERTY(QString meetUrl READ meetUrl NOTIFY stateChanged)
  Q_PROPERTY(bool hasDockRect READ hasDockRect NOTIFY stateChanged)
  Q_PROPERTY(QRectF dockRect READ dockRectOrEmpty NOTIFY stateChanged)

 public:
  explicit CallCubit(QObject* parent = nullptr) : Cubit<CallState>(CallState{}, parent) {}

  bool isCallActive() const { return state().isCallActive; }
  bool isMinimized() const { return state().isMinimized; }
  bool isFullscreen() const { return state().isFullscreen; }
  QString meetUrl() const { return state().meetUrl; }
  bool hasDockRect() const { return state().dockRect.has_value(); }
  QRectF dockRectOrEmpty() const { return state().dockRect.value_or(QRectF()); }

  Q_INVOKABLE void closeCall() { emitState(CallState{}); }
  Q_INVOKABLE void minimizeCall() {
    if (!state().isCallActive) return;
    CallState next = state();
    next.isMinimized = true;
    next.isFullscreen = false;
    emitState(std::move(next));
  }
  Q_INVOKABLE void restoreCall() {
    if (!state().isCallActive) return;
    CallState next = state();
    next.isMinimized = false;
    emitState(std::move(next));
  }
  Q_INVOKABLE void toggleFullscreen() {
    if (!state().isCallActive) return;
    CallState next = state();
    next.isFullscreen = !next.isFullscreen;
    next.isMinimized = false;
    emitState(std::move(next));
  }

 protected:
  // For the call flow that opens a call.
  void setCallState(CallState next) { emitState(std::move(next)); }
};
