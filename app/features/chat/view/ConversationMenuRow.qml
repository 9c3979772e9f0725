import QtQuick
import Tavrel

// One row of a conversation menu: icon and label.
// TODO: replaced by ChatContextMenuAction once the conversation bars exist.
Rectangle {
    id: root
    property string iconName: ""
    property string label: ""
    signal tapped()

    implicitHeight: Math.max(36, row.implicitHeight + 12)
    radius: 8
    color: mouse.containsMouse ? Theme.style.hoverOverlay : "transparent"
    Accessible.role: Accessible.MenuItem
    Accessible.name: label

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        SvgIcon {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            color: Theme.iconColors.primary
        }
        Text {
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font: Theme.type.bodyMedium
            color: Theme.textColors.primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
