import QtQuick
import Tavrel

// The one-tap choice of the maker's public server.
Rectangle {
    id: tile
    objectName: "publicServerTile"
    signal tapped()

    implicitHeight: 56
    radius: 12
    color: Qt.rgba(Theme.scheme.primary.r, Theme.scheme.primary.g, Theme.scheme.primary.b, area.containsMouse ? 0.14 : 0.08)
    Accessible.role: Accessible.Button
    Accessible.name: t.auth.publicServer
    activeFocusOnTab: true
    Keys.onReturnPressed: tile.tapped()
    Keys.onSpacePressed: tile.tapped()
    border.width: activeFocus ? 2 : 0
    border.color: Theme.scheme.primary

    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 12
        spacing: 12
        Image {
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/tavrel/assets/images/korvane_logo.png"
            sourceSize: Qt.size(64, 64)
            fillMode: Image.PreserveAspectFit
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: t.auth.publicServer
            font: Theme.type.titleMedium
            color: Theme.scheme.onSurface
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
