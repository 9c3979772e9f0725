#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What the right-hand info panel shows.
namespace InfoPanelStatusNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(InfoPanelStatus)

enum class InfoPanelStatus { closed, channelInfo, dmInfo, profileInfo };
Q_ENUM_NS(InfoPanelStatus)
}  // namespace InfoPanelStatusNs

using InfoPanelStatus = InfoPanelStatusNs::InfoPanelStatus;

// No equality on purpose: every state rebuilds the views, also one with the same status.
struct InfoPanelState {
  InfoPanelStatus status = InfoPanelStatus::closed;

  InfoPanelState copyWith(InfoPanelStatus next) const { return InfoPanelState{next}; }
};
