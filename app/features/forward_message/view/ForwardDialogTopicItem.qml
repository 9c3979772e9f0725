import QtQuick
import QtQuick.Layouts
import Tavrel

// One topic of an unfolded channel, or its loading placeholder.
Rectangle {
    id: root
    required property ForwardMessageDialogState dialogState
    required property var chatId
    required property color chatColor
    required property bool muted
    required property bool placeholder
    required property var topic

    objectName: placeholder ? "forwardTopicPlaceholder" : "forwardTopic_" + topic.name
    height: 76
    color: (mouse.containsMouse || activeFocus) && !placeholder ? Theme.cardColors.selectedBackground : Theme.cardColors.background
    Accessible.role: Accessible.Button
    Accessible.name: placeholder ? "" : "# " + topic.name + (topic.unreadCount > 0 ? ". " + t.accessibility.unread(topic.unreadCount) : "")
    Accessible.focusable: activeFocusOnTab
    Accessible.onPressAction: if (!placeholder) dialogState.chooseTopic(chatId, topic.name)
    activeFocusOnTab: !placeholder
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat && !root.placeholder)
            root.dialogState.chooseTopic(root.chatId, root.topic.name)
    }
    // Inside the row: the chat list clips at its edges.
    FocusRing {
        objectName: "forwardTopicFocusRing"
        anchors.margins: 1
        anchors.leftMargin: 36
        radius: 6
        shown: root.activeFocus
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        anchors.leftMargin: 38
        hoverEnabled: true
        enabled: !root.placeholder
        cursorShape: Qt.PointingHandCursor
        onClicked: root.dialogState.chooseTopic(root.chatId, root.topic.name)
    }

    Rectangle {
        id: bar
        x: 38
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 47
        radius: 1.5
        color: root.chatColor
    }

    ColumnLayout {
        anchors.left: bar.right
        anchors.leftMargin: 10
        anchors.right: badge.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        visible: !root.placeholder
        Text {
            Layout.fillWidth: true
            text: "# " + root.topic.name
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            font: Theme.type.titleSmall
            color: Theme.textColors.primary
            HoverHandler { id: nameHover }
            AppToolTip {
                text: "# " + root.topic.name
                visible: nameHover.hovered
            }
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.topic.lastSender
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.type.bodySmall
            color: Theme.style.primaryText
        }
        MessagePreview {
            html: root.topic.preview
        }
    }

    // The loading shimmer over the text, never over the badge.
    Column {
        visible: root.placeholder
        anchors.left: bar.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Repeater {
            model: [0.55, 0.35, 0.7]
            Rectangle {
                required property real modelData
                width: (root.width - 120) * modelData
                height: 10
                radius: 5
                color: Theme.style.divider
                SequentialAnimation on opacity {
                    running: root.placeholder && root.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 1; to: 0.4; duration: 700; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.4; to: 1; duration: 700; easing.type: Easing.InOutQuad }
                }
            }
        }
    }

    UnreadBadge {
        id: badge
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        count: root.topic.unreadCount
        muted: root.muted
    }
}
