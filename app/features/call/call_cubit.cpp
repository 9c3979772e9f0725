/*
 * Holds the one call as whole states. Opening and closing replace everything, dock rectangle
 * included; the other operations copy the current state and change only the fields they name.
 */
#include "features/call/call_cubit.h"

void CallCubit::openCall(const QString& meetLocationName, const QString& meetUrl) {
  CallState next;
  next.isCallActive = true;
  next.meetUrl = meetUrl;
  next.meetLocationName = meetLocationName;
  emitState(std::move(next));
}

void CallCubit::closeCall() { emitState(CallState{}); }

void CallCubit::minimizeCall() {
  if (!state().isCallActive) return;
  emitState(state().copyWith({.isMinimized = true, .isFullscreen = false}));
}

void CallCubit::restoreCall() {
  if (!state().isCallActive) return;
  emitState(state().copyWith({.isMinimized = false}));
}

void CallCubit::toggleFullscreen() {
  if (!state().isCallActive) return;
  emitState(state().copyWith({.isMinimized = false, .isFullscreen = !state().isFullscreen}));
}

void CallCubit::updateDockRect(std::optional<QRectF> rect) {
  // A rectangle is stored even without a call; only clearing is skipped then.
  if (!state().isCallActive && !rect) return;
  CallState::Changes changes;
  changes.dockRect = rect;
  emitState(state().copyWith(changes));
}
