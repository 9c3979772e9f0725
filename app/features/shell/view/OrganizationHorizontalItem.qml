import QtQuick
import Tavrel

// An organization row of the drawer: image with badge, then its name.
Rectangle {
    id: root
    property string name
    property int unreadCount: 0
    property string imageUrl
    property bool isSelected: false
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
    Accessible.name: name
    Accessible.onPressAction: selectRequested()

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
                label: root.unreadCount.toString()
                x: parent.width - width / 2 - 4
                y: -4
            }
        }
        Text {
            objectName: "organizationName"
            width: parent.width - 32 - 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.type.bodyMedium
            color: Theme.scheme.onSurface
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
        onRemoveRequested: root.removeRequested()
    }
}
