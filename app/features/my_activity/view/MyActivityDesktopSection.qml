import QtQuick
import QtQuick.Layouts
import Tavrel

// My activity at the top of the wide chat-list pane: a tile that unfolds the
// five entries. Collapsed at first.
Column {
    id: root
    objectName: "myActivityDesktopSection"
    required property MyActivityState activity
    property bool isExpanded: false

    Item {
        // The header row; the whole row toggles.
        id: header
        objectName: "myActivityHeader"
        width: root.width
        height: 48
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: t.myActivity + (root.activity.mentionsUnreadCount > 0 ? ". " + t.accessibility.unread(root.activity.mentionsUnreadCount) : "")
        Accessible.onPressAction: root.isExpanded = !root.isExpanded
        Keys.onReturnPressed: root.isExpanded = !root.isExpanded
        Keys.onSpacePressed: root.isExpanded = !root.isExpanded

        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            radius: 8
            color: Theme.scheme.onSurface
            opacity: headerArea.pressed ? 0.1 : (headerArea.containsMouse || header.activeFocus) ? 0.05 : 0
        }
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: t.myActivity
            elide: Text.ElideRight
            font: Theme.type.titleSmall
            color: Theme.textColors.primary
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Item {
                width: 20
                height: 20
                UnreadBadge {
                    objectName: "myActivityHeaderBadge"
                    anchors.centerIn: parent
                    count: root.activity.mentionsUnreadCount
                }
            }
            SvgIcon {
                width: 20
                height: 20
                name: "arrow_down"
                color: Theme.textColors.primary
                rotation: root.isExpanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
            }
        }
        MouseArea {
            id: headerArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.isExpanded = !root.isExpanded
        }
        FocusRing {
            objectName: "myActivityHeaderFocusRing"
            anchors.margins: 0
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            shown: header.activeFocus
        }
    }

    Item {
        id: body
        width: root.width
        height: root.isExpanded ? entries.implicitHeight + 4 : 0
        clip: true
        visible: height > 0
        Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        MyActivityEntries {
            id: entries
            x: 8
            width: root.width - 16
            activity: root.activity
            enabled: root.isExpanded
        }
    }
}
