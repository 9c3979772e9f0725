import QtQuick
import Tavrel

// An organization's 40 px tile in the wide bar: its image, the unread badge,
// a 2 px border when selected, and the delete popup on a secondary click.
Item {
    id: root
    property int unreadCount: 0
    property string imageUrl
    property string name
    property bool isSelected: false
    // The narrow layout also opens the popup on a long press.
    property bool narrow: false
    readonly property alias popup: popup
    signal selectRequested()
    signal removeRequested()

    width: 40
    height: 40
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: selectRequested()

    OrganizationTile {
        id: tile
        anchors.fill: parent
        imageUrl: root.imageUrl
        name: root.name

        Rectangle {
            // Hover and press overlay.
            anchors.fill: parent
            readonly property color base: Theme.scheme.primary
            color: Qt.rgba(base.r, base.g, base.b, area.pressed ? 0.16 : area.containsMouse ? 0.08 : 0)
        }
    }
    Rectangle {
        objectName: "selectedBorder"
        anchors.fill: parent
        radius: 8
        color: "transparent"
        visible: root.isSelected
        border.width: 2
        border.color: Theme.scheme.primary
    }
    Badge {
        objectName: "unreadBadge"
        visible: root.unreadCount > 0
        label: root.unreadCount.toString()
        x: parent.width - width / 2 - 4
        y: -4
    }

    MouseArea {
        id: area
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) popup.open()
            else root.selectRequested()
        }
        onPressAndHold: mouse => { if (root.narrow && mouse.button === Qt.LeftButton) popup.open() }
    }

    OrganizationPopup {
        id: popup
        onRemoveRequested: root.removeRequested()
    }
}
