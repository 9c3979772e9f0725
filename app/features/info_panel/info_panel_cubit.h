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

 public:
  explicit InfoPanelCubit(QObject* parent = nullptr) : Cubit<InfoPanelState>(InfoPanelState{}, parent) {}

  InfoPanelStatus status() const { return state().status; }

  Q_INVOKABLE void setInfoPanelState(InfoPanelStatusNs::InfoPanelStatus status) { emitState(InfoPanelState{status}); }
  Q_INVOKABLE void closePanel() { setInfoPanelState(InfoPanelStatus::closed); }
  // Closes the profile panel when it is open, otherwise opens it.
  Q_INVOKABLE void toggleProfilePanel() {
    emitState(InfoPanelState{status() == InfoPanelStatus::profileInfo ? InfoPanelStatus::closed
                                                                      : InfoPanelStatus::profileInfo});
  }
};
