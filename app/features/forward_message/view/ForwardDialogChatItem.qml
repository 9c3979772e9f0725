import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// One chat of the forward dialog; a channel unfolds into its topics.
Item {
    id: root
    required property ForwardMessageDialogState dialogState
    required property bool wide
    required property var chatId
    required property bool isChannel
    required property string title
    required property string avatarUrl
    required property color chatColor
    required property string lastSender
    required property string preview
    required property string time
    required property bool isPinned
    required property bool isMuted
    required property int unreadCount
    required property bool expanded
    required property bool topicsLoaded
    required property var topics
    required property int index

    objectName: "forwardChat_" + chatId
    implicitHeight: row.height + topicArea.height

    // The keys on a row out of view bring it into view.
    function showInList() {
        const list = root.ListView.view
        if (list)
            list.positionViewAtIndex(root.index, ListView.Contain)
    }

    Rectangle {
        id: row
        objectName: "forwardChatRow"
        width: parent.width
        height: Math.max(65, content.implicitHeight + 16)
        radius: 12
        color: mouse.containsMouse || activeFocus ? Theme.cardColors.selectedBackground : Theme.cardColors.background
        Accessible.role: Accessible.Button
        Accessible.name: root.title + (root.unreadCount > 0 ? ". " + t.accessibility.unread(root.unreadCount) : "")
        Accessible.focusable: true
        Accessible.onPressAction: root.dialogState.chooseChat(root.chatId)
        activeFocusOnTab: true
        onActiveFocusChanged: if (activeFocus) root.showInList()
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (!event.isAutoRepeat)
                root.dialogState.chooseChat(root.chatId)
        }
        // Inside the row: the chat list clips at its edges.
        FocusRing {
            objectName: "forwardChatFocusRing"
            anchors.margins: 1
            radius: row.radius - 1
            shown: row.activeFocus
        }

        // Square bottom corners while the topics hang below.
        Rectangle {
            visible: root.expanded
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: root.isChannel ? Qt.ArrowCursor : Qt.PointingHandCursor
            onClicked: root.dialogState.chooseChat(root.chatId)
        }

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 12

            UserAvatar {
                Layout.alignment: Qt.AlignVCenter
                size: root.wide ? 30 : 40
                avatarUrl: root.avatarUrl
                backgroundColor: root.chatColor
                fallbackIcon: "account_circle"
                fallbackIconColor: "white"
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 1
                Text {
                    objectName: "forwardChatTitle"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 185
                    text: root.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.type.titleSmall.pixelSize
                    font.weight: root.wide ? Font.Normal : Font.Medium
                    color: Theme.textColors.primary
                }
                Text {
                    visible: root.isChannel && root.lastSender !== ""
                    Layout.fillWidth: true
                    text: root.lastSender
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.type.bodySmall
                    color: Theme.style.primaryText
                }
                // As wide as the column: a narrow dialog leaves less than its own width.
                MessagePreview {
                    Layout.fillWidth: true
                    html: root.preview
                }
            }
            Item {
                Layout.preferredWidth: Math.max(topLine.implicitWidth, badge.implicitWidth)
                Layout.preferredHeight: root.isChannel ? 52 : 49
                Layout.alignment: Qt.AlignVCenter
                Row {
                    id: topLine
                    anchors.right: parent.right
                    anchors.top: parent.top
                    spacing: 4
                    SvgIcon {
                        visible: root.isPinned
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: "pinned"
                        color: Theme.iconColors.secondary
                    }
                    Item {
                        visible: root.isChannel
                        width: 28
                        height: 28
                        id: unfold
                        objectName: "forwardUnfold"
                        Accessible.role: Accessible.Button
                        Accessible.name: root.title
                        Accessible.focusable: activeFocusOnTab
                        Accessible.onPressAction: root.dialogState.toggleExpanded(root.chatId)
                        activeFocusOnTab: visible
                        onActiveFocusChanged: if (activeFocus) root.showInList()
                        Keys.onPressed: event => {
                            if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                                return
                            event.accepted = true
                            if (!event.isAutoRepeat)
                                root.dialogState.toggleExpanded(root.chatId)
                        }
                        FocusRing {
                            objectName: "forwardUnfoldFocusRing"
                            anchors.margins: 0
                            radius: width / 2
                            shown: unfold.activeFocus
                        }
                        SvgIcon {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            name: "arrow_down"
                            color: Theme.iconColors.primary
                            rotation: root.expanded ? 180 : 0
                            Behavior on rotation { NumberAnimation { duration: 200 } }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.dialogState.toggleExpanded(root.chatId)
                        }
                    }
                    Text {
                        visible: !root.isChannel
                        text: root.time
                        textFormat: Text.PlainText
                        font: Theme.type.labelSmall
                        color: Theme.textColors.secondary
                    }
                }
                UnreadBadge {
                    id: badge
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    count: root.unreadCount
                    muted: root.isMuted
                }
            }
        }
    }

    Item {
        id: topicArea
        objectName: "forwardTopics"
        anchors.top: row.bottom
        width: parent.width
        height: root.expanded ? topicColumn.implicitHeight : 0
        clip: true
        Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }

        Column {
            id: topicColumn
            width: parent.width
            Repeater {
                model: root.expanded || topicArea.height > 0 ? (root.topicsLoaded ? root.topics : 4) : 0
                delegate: ForwardDialogTopicItem {
                    required property var modelData
                    width: topicColumn.width
                    dialogState: root.dialogState
                    chatId: root.chatId
                    chatColor: root.chatColor
                    muted: root.isMuted
                    placeholder: !root.topicsLoaded
                    topic: root.topicsLoaded ? modelData : ({ name: "Topic", lastSender: "", preview: "", unreadCount: 2 })
                }
            }
        }
    }
}
