import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// One topic of the narrow topics sheet. A tap opens the topic's conversation at
// its first unread message; a long press offers "Read all messages".
Item {
    id: root
    property ChatListController controller: null
    property var chatId
    property var channelId
    property color channelColor: "transparent"
    required property string topicName
    required property string lastSender
    required property string preview
    required property int unreadCount
    required property var firstUnreadId
    required property bool placeholder
    property bool skeleton: false
    readonly property bool showsSkeleton: placeholder || skeleton

    objectName: placeholder ? "mobileTopicPlaceholder" : "mobileTopicItem_" + topicName
    implicitHeight: 76
    Accessible.role: Accessible.ListItem
    Accessible.name: placeholder ? "" : "# " + topicName + (unreadCount > 0 ? ". " + t.accessibility.unread(unreadCount) : "")
    Accessible.onPressAction: root.open()
    Accessible.focusable: !placeholder
    // The list hands its keys to the current topic: Space, Enter and Return open it,
    // the menu key (or Shift+F10) offers "Read all messages".
    focus: true
    Keys.onPressed: event => {
        if (root.placeholder)
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat)
                root.open()
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            popup.open()
        }
    }

    function open() {
        if (root.placeholder)
            return
        const messageId = root.firstUnreadId === undefined || root.firstUnreadId === null ? null : root.firstUnreadId
        Router.pushNamed("/channel-chat/topic", {
            chatId: String(root.chatId),
            channelId: String(root.channelId),
            topicName: root.topicName
        }, { messageId: messageId })
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: !root.placeholder
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
        onPressAndHold: popup.open()
    }

    FocusRing {
        objectName: "mobileTopicFocusRing"
        anchors.margins: 2
        radius: 8
        z: 2
        shown: root.activeFocus
    }

    Rectangle {
        id: bar
        x: 38
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 47
        radius: 4
        color: root.channelColor
    }

    ColumnLayout {
        visible: !root.showsSkeleton
        anchors.left: bar.right
        anchors.leftMargin: 12
        anchors.right: badge.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Text {
            Layout.fillWidth: true
            text: "# " + root.topicName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.type.labelMedium.family
            font.weight: Theme.type.labelMedium.weight
            font.pixelSize: 14
            color: Theme.textColors.primary
            HoverHandler { id: nameHover }
            AppToolTip {
                text: root.topicName
                visible: nameHover.hovered
            }
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.lastSender
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.type.bodySmall
            color: Theme.style.primaryText
        }
        MessagePreview {
            html: root.preview
            opensLinks: true
        }
    }

    TopicSkeletonLines {
        visible: root.showsSkeleton
        anchors.left: bar.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        lineWidth: Math.max(40, root.width - 120)
    }

    UnreadBadge {
        id: badge
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        count: root.unreadCount
        muted: false
    }

    // Placed above or below the row as space allows, pointing at it.
    T.Popup {
        id: popup
        objectName: "topicReadAllPopup"
        readonly property bool above: root.mapToItem(null, 0, 0).y > (root.Window.height - root.height) / 2
        parent: root
        width: 240 + 16
        x: Math.min(Math.max(0, (root.width - width) / 2), root.width - width)
        y: above ? -implicitHeight : root.height
        padding: 8
        modal: true
        dim: false
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        focus: true
        // The keys go to its first entry as it starts to show.
        onAboutToShow: readAll.forceActiveFocus(Qt.TabFocusReason)
        onClosed: if (root.ListView.view && root.ListView.isCurrentItem) root.forceActiveFocus()
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.InOutQuad } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InOutQuad } }
        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: popup.above ? 0 : 6
                anchors.bottomMargin: popup.above ? 6 : 0
                radius: 12
                color: Theme.scheme.surface
                border.color: Theme.style.divider
            }
            Rectangle {
                // The arrow toward the row.
                width: 12
                height: 12
                rotation: 45
                x: parent.width / 2 - 6
                y: popup.above ? parent.height - 12 : 0
                color: Theme.scheme.surface
            }
        }
        contentItem: Item {
            implicitWidth: 240
            implicitHeight: readAll.implicitHeight + (popup.above ? 6 : 6)
            TextButton {
                id: readAll
                objectName: "topicReadAllButton"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: popup.above ? -3 : 3
                text: t.topicItem.readAll
                onClicked: {
                    popup.close()
                    root.controller.readAll(root.chatId, root.topicName)
                }
            }
        }
    }
}
