import QtQuick
import Tavrel

// An organization row of the drawer: image with badge and connection dot, then
// its name, and under it what is wrong with its connection.
Rectangle {
    id: root
    property string name
    property int unreadCount: 0
    property string imageUrl
    property bool isSelected: false
    property string connectionState
    property string connectionError
    property bool narrow: false
    readonly property alias popup: popup
    signal selectRequested()
    signal removeRequested()

    height: 48
    radius: 8
    color: "transparent"
    border.width: isSelected ? 2 : 0
    border.color: Theme.scheme.primary
    Behavior on color { ColorAnimation { duration: 200 } }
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
    FocusRing {
        objectName: "organizationRowFocusRing"
        anchors.margins: 0
        z: 2
        shown: root.activeFocus
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        readonly property color base: Theme.scheme.primary
        color: Qt.rgba(base.r, base.g, base.b, area.pressed ? 0.16 : area.containsMouse ? 0.08 : 0)
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 12

        Item {
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            OrganizationTile {
                anchors.fill: parent
                imageUrl: root.imageUrl
                name: root.name
            }
            Badge {
                objectName: "unreadBadge"
                visible: root.unreadCount > 0
                Accessible.ignored: true
                label: root.unreadCount > 99 ? "99+" : root.unreadCount.toString()
                x: parent.width - width / 2 - 4
                y: -4
            }
            ConnectionMark {
                id: connectionMark
                objectName: "connectionMark"
                connectionState: root.connectionState
                connectionError: root.connectionError
                ringColor: Theme.scheme.surface
                x: parent.width - width + 3
                y: parent.height - height + 3
            }
        }
        Column {
            width: parent.width - 32 - 12
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "organizationName"
                width: parent.width
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodyMedium
                color: Theme.scheme.onSurface
            }
            Text {
                objectName: "connectionText"
                width: parent.width
                visible: text !== ""
                text: connectionMark.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodySmall
                color: connectionMark.isProblem ? Theme.scheme.error : Theme.scheme.onSurfaceVariant
            }
        }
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
        title: root.name
        onRemoveRequested: root.removeRequested()
    }
}
