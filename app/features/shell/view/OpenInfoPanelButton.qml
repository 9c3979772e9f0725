import QtQuick
import Tavrel

// Opens the info panel; its icon shows whether a panel is open.
IconButton {
    id: root
    objectName: "openInfoPanelButton"
    property var infoPanel
    iconName: "dock"
    iconColor: infoPanel && infoPanel.status !== InfoPanelStatus.closed ? Theme.iconColors.active : Theme.iconColors.primary
    toolTip: t.appBar.infoPanel
}
