import QtQuick
import Tavrel

// "Unread messages • n" in a pill between two lines.
Item {
    id: root
    objectName: "unreadMessagesMarker"
    property int count: 0
    readonly property string label: count !== 0 ? t.unreadMarker.titleWithCount + count : t.unreadMarker.title
    implicitHeight: pill.height
    Accessible.role: Accessible.StaticText
    Accessible.name: t.unreadMarker.accessibility

    Rectangle {
        anchors.left: parent.left
        anchors.right: pill.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.style.divider
    }
    Rectangle {
        id: pill
        objectName: "unread-messages-marker"
        anchors.horizontalCenter: parent.horizontalCenter
        width: pillRow.implicitWidth + 20
        height: pillRow.implicitHeight + 8
        radius: height / 2
        color: Theme.scheme.primaryContainer
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                name: "mark_chat_unread"
                color: Theme.scheme.onPrimaryContainer
            }
            Text {
                objectName: "unreadMarkerText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                textFormat: Text.PlainText
                font.family: Theme.type.labelSmall.family
                font.pixelSize: Theme.type.labelSmall.pixelSize
                font.weight: Font.DemiBold
                color: Theme.scheme.onPrimaryContainer
            }
        }
    }
    Rectangle {
        anchors.left: pill.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.style.divider
    }
}
