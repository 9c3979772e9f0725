import QtQuick
import Tavrel

// The 40 px "add organization" tile.
Rectangle {
    id: root
    signal tapped()
    width: 40
    height: 40
    radius: 8
    readonly property color base: Theme.scheme.primary
    color: Qt.rgba(base.r, base.g, base.b, area.pressed ? 0.16 : area.containsMouse ? 0.08 : 0)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: t.organizations.addOrganization
    Accessible.onPressAction: tapped()
    Keys.onSpacePressed: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    SvgIcon {
        anchors.fill: parent
        anchors.margins: 10
        name: "add"
        color: Theme.textColors.primary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    FocusRing {
        objectName: "addTileFocusRing"
        // Inside the tile: the bar's scrolling row clips at its edges.
        anchors.margins: 0
        radius: 8
        shown: root.activeFocus
    }
}
