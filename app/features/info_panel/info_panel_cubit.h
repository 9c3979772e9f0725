#pragma once

#include "core/state/cubit.h"
#include "features/info_panel/info_panel_state.h"

#include <QtQml/qqmlregistration.h>

// Which info panel is open beside the main area; starts closed.
class InfoPanelCubit : public Cubit<InfoPanelState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(InfoPanelStatusNs::InfoPanelStatus status READ status NOTIFY stateChanged)
  // Whether the latest status was asked for (a control's action), not followed from the
  // selected chat or the layout: a panel shows asked content with the keys in it.
  Q_PROPERTY(bool asked READ asked NOTIFY stateChanged)

 public:
  explicit InfoPanelCubit(QObject* parent = nullptr) : Cubit<InfoPanelState>(InfoPanelState{}, parent) {}

  InfoPanelStatus status() const { return state().status; }
  bool asked() const { return asked_; }

  Q_INVOKABLE void setInfoPanelState(InfoPanelStatusNs::InfoPanelStatus status) { emitStatus(status, true); }
  Q_INVOKABLE void closePanel() { setInfoPanelState(InfoPanelStatus::closed); }
  // Closes the profile panel when it is open, otherwise opens it.
  Q_INVOKABLE void toggleProfilePanel() {
    setInfoPanelState(status() == InfoPanelStatus::profileInfo ? InfoPanelStatus::closed : InfoPanelStatus::profileInfo);
  }
  // The panel goes with the selected chat or the layout, not at the user's asking.
  void followStatus(InfoPanelStatus status) { emitStatus(status, false); }

 private:
  void emitStatus(InfoPanelStatus status, bool asked) {
    asked_ = asked;
    emitState(InfoPanelState{status});
  }
  bool asked_ = true;
};
