import QtQuick
import Tavrel

// The time of a message, the star of a starred one, and the unread dot for another's unread message.
Row {
    id: root
    objectName: "messageTime"
    property string time
    property bool isMyMessage: false
    property bool isRead: false
    property bool isSkeleton: false
    property bool isStarred: false
    readonly property bool showsDot: !isMyMessage && !isRead && !isSkeleton
    leftPadding: 12

    // The star, the placeholder and the dot are made only where shown.
    Loader {
        active: root.isStarred && !root.isSkeleton
        visible: active
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: Row {
            rightPadding: 4
            SvgIcon {
                objectName: "starMark"
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: "selected_bookmark_icon"
                color: Theme.style.starredMark
            }
        }
    }
    Loader {
        active: root.isSkeleton
        visible: active
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: Rectangle {
            width: 30
            height: 10
            radius: 2
            color: Theme.scheme.surfaceContainerHighest
        }
    }
    Text {
        visible: !root.isSkeleton
        anchors.verticalCenter: parent.verticalCenter
        text: root.time
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.messageColors.meta
    }
    Loader {
        active: root.showsDot
        visible: active
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: Row {
            leftPadding: 4
            Rectangle {
                objectName: "unreadDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: Theme.scheme.primary
            }
        }
    }
}
