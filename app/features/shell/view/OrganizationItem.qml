import QtQuick
import Tavrel

// An organization's 40 px tile in the wide bar: its image, the unread badge,
// a 2 px border when selected, a dot while its connection is not working (the
// hint and the accessible name say why), and the delete popup on a secondary click.
Item {
    id: root
    property int unreadCount: 0
    property string imageUrl
    property string name
    property bool isSelected: false
    property string connectionState
    property string connectionError
    // The narrow layout also opens the popup on a long press.
    property bool narrow: false
    readonly property alias popup: popup
    signal selectRequested()
    signal removeRequested()

    width: 40
    height: 40
    Accessible.role: Accessible.Button
    // The unread count is part of the name: the badge is not read on its own.
    Accessible.name: (connectionMark.text ? name + ", " + connectionMark.text : name)
                     + (unreadCount > 0 ? ". " + t.accessibility.unread(unreadCount) : "")
    Accessible.onPressAction: selectRequested()
    // The one in use says so, as its border does.
    Accessible.selectable: true
    Accessible.selected: isSelected
    // A Tab stop: Space, Enter and Return choose it; the menu key (or Shift+F10) opens its menu.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat)
                root.selectRequested()
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            popup.open()
        }
    }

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
    ConnectionMark {
        id: connectionMark
        objectName: "connectionMark"
        connectionState: root.connectionState
        connectionError: root.connectionError
        ringColor: Theme.scheme.surface
        // Inside the tile: the bar clips what leaves its 40 px.
        x: parent.width - width
        y: parent.height - height
    }
    Badge {
        objectName: "unreadBadge"
        visible: root.unreadCount > 0
        Accessible.ignored: true
        label: root.unreadCount > 99 ? "99+" : root.unreadCount.toString()
        // Inside the tile's top right corner, as the connection dot: the bar clips what leaves it.
        x: parent.width - width
        y: 0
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

    AppToolTip {
        objectName: "connectionHint"
        y: root.height + 6
        visible: area.containsMouse && connectionMark.text !== "" && !popup.opened
        text: root.name + "\n" + connectionMark.text
    }

    OrganizationPopup {
        id: popup
        title: root.name
        onRemoveRequested: root.removeRequested()
    }
    FocusRing {
        radius: 11
        shown: root.activeFocus
    }
}
