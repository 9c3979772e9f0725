import QtQuick
import Tavrel

// A 64 px branch tab of the wide bar.
Rectangle {
    id: root
    property bool isSelected: false
    property string icon
    property string title
    property int size: 64
    signal tapped()

    width: size
    height: size
    radius: 12
    antialiasing: true
    color: isSelected ? Theme.iconColors.activeBackground
                      : area.containsMouse ? Theme.iconColors.activeBackground : "transparent"
    Behavior on color { ColorAnimation { duration: 200 } }
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTab
    Accessible.name: title
    Accessible.selected: isSelected
    Accessible.onPressAction: tapped()
    Keys.onSpacePressed: tapped()
    Keys.onReturnPressed: tapped()

    Rectangle {
        // Press, hover and focus overlay.
        anchors.fill: parent
        radius: 12
        readonly property color base: Theme.scheme.onSurface
        color: Qt.rgba(base.r, base.g, base.b,
                       area.pressed ? 0.16 : area.containsMouse ? 0.08 : root.activeFocus ? 0.12 : 0)
    }
    SvgIcon {
        objectName: "branchIcon"
        anchors.centerIn: parent
        width: 24
        height: 24
        name: root.icon
        color: root.isSelected ? Theme.iconColors.active : Theme.iconColors.primary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    FocusRing {
        objectName: "branchFocusRing"
        // Inside the tab: the bar clips at its edges.
        anchors.margins: 0
        radius: 12
        shown: root.activeFocus
    }
}
