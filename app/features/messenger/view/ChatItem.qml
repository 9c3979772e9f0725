import QtQuick
import QtQuick.Layouts
import Tavrel
import "ChatListMenus.js" as Menus

// One row of the chat list: avatar, title with the mute mark, last sender and
// preview, time or the expand arrow, pin mark and unread badge. On wide layouts
// a channel unfolds into its topics. A secondary press opens the row's menu.
FocusScope {
    id: root
    property ChatListController controller: null
    property bool isTopicsOpen: false
    property var selectedChatId: undefined
    required property var chatId
    required property bool isChannel
    required property string displayTitle
    required property string avatarUrl
    required property string lastMessagePreview
    required property string lastMessageSenderName
    required property var lastMessageDate
    required property int unreadCount
    required property bool isPinned
    required property bool isMuted
    required property var channelId
    required property var backgroundColor
    readonly property bool hasColor: backgroundColor !== undefined && backgroundColor !== null
    readonly property bool wide: ScreenSize.currentSize(Window.width > 0 ? Window.width : 1280) < ScreenSize.Tablet
    readonly property bool selected: selectedChatId !== undefined && selectedChatId !== null && selectedChatId === chatId
    // With a topic open and this channel's topics unfolded, the topic's row is the one highlighted.
    readonly property bool highlighted: selected && !(wide && itemState.isExpanded && controller !== null
                                                      && controller.selectedTopic !== undefined
                                                      && controller.selectedTopic !== null)
    readonly property alias itemState: itemState
    signal tapped()

    objectName: "chatItem_" + chatId
    implicitHeight: row.height + topicArea.height

    ChatItemState {
        id: itemState
        controller: root.controller
        chatId: root.chatId
        onTapped: root.tapped()
    }

    // Opens the row's menu at a point in the window, as the application's one chat menu.
    function showContextMenu(sceneX, sceneY) {
        Menus.closeTopicMenu()
        ChatContextMenuOverlay.show(chatMenuComponent, root, Qt.point(sceneX, sceneY))
    }

    // The dialogs belong to the window, not to this row: the list may drop or
    // reuse the row while they are open.
    readonly property Item dialogContext: root.Window.window ? root.Window.window.contentItem : root
    function openSelectFoldersDialog() {
        FolderDialogs.openSelectFolders(root.dialogContext, root.chatId)
    }

    function openCreateTopicDialog() {
        if (root.channelId !== undefined && root.channelId !== null)
            CreateChatDialogs.createTopic(root.dialogContext, root.channelId)
    }

    // The keys inside an unfolded channel (wide): Down from the row walks its topics, Up
    // walks back to the row; at either end the list moves on to the next chat.
    readonly property bool topicsByKeys: wide && isChannel && itemState.isExpanded && topicList.count > 0
    property int keyTopic: -1
    function focusTopic(index) {
        const outer = root.ListView.view
        if (outer) {
            // The topic's place in the list, scrolled into view so its row is made.
            const at = outer.contentItem.mapFromItem(topicList, 0, index * 76)
            if (at.y < outer.contentY)
                outer.contentY = at.y
            else if (at.y + 76 > outer.contentY + outer.height)
                outer.contentY = at.y + 76 - outer.height
        }
        topicList.forceLayout()
        const item = topicList.itemAtIndex(index)
        if (!item || item.placeholder)
            return false
        item.takeKeys()
        return true
    }
    // Down (or Up) within this chat; false when the keys should go to the next (or previous) chat.
    function stepKeys(down) {
        // The row's topics toggle counts as the row: Down from it goes to the first topic.
        const onRow = row.activeFocus || expandToggle.activeFocus
        const at = onRow ? -1 : keyTopic
        if (!topicsByKeys || (!onRow && at < 0))
            return false
        if (down)
            return at + 1 < topicList.count && focusTopic(at + 1)
        if (at > 0)
            return focusTopic(at - 1)
        if (at === 0) {
            row.forceActiveFocus(Qt.TabFocusReason)
            return true
        }
        return false
    }
    // Coming up from the next chat: the last topic when they are unfolded.
    function enterFromBelow() {
        if (!topicsByKeys || !focusTopic(topicList.count - 1))
            row.forceActiveFocus(Qt.TabFocusReason)
    }
    // A button of the row let the keys go: once they have left the list, the row takes
    // them when the list has them again (within the list they stay where they went).
    function keysLeft(stillHere) {
        const list = root.ListView.view
        if (!stillHere && !row.activeFocus && !(list && list.activeFocus))
            row.focus = true
    }
    // The row takes the keys again when the list comes back to this chat.
    function resetKeys() {
        keyTopic = -1
        row.focus = true
    }

    Component {
        id: chatMenuComponent
        ChatContextMenu {
            isPinned: root.isPinned
            isMuted: root.isMuted
            isChannel: root.isChannel
            canToggleMute: root.isChannel
            onAddToFolder: {
                ChatContextMenuOverlay.close()
                root.openSelectFoldersDialog()
            }
            onTogglePin: {
                ChatContextMenuOverlay.close()
                itemState.togglePin()
            }
            onToggleMute: {
                const controller = root.controller
                const chatId = root.chatId
                const context = root.Window.window ? root.Window.window.contentItem : root
                ChatContextMenuOverlay.close()
                controller.toggleChannelMute(context, chatId)
            }
            onReadAll: {
                ChatContextMenuOverlay.close()
                root.controller.readAll(root.chatId)
            }
            onCreateTopic: {
                ChatContextMenuOverlay.close()
                root.openCreateTopicDialog()
            }
        }
    }

    Rectangle {
        id: row
        objectName: "chatRow"
        width: parent.width
        height: Math.max(65, content.implicitHeight + 12)
        radius: 8
        color: root.highlighted ? Theme.cardColors.selectedBackground
             : root.isTopicsOpen ? "transparent" : Theme.cardColors.background
        Behavior on color { ColorAnimation { duration: 200 } }
        Accessible.role: Accessible.ListItem
        // Read through `t`: the name follows a language switch.
        Accessible.name: !t ? "" : MessagePreviewSupport.spokenRow(root.displayTitle, root.lastMessageSenderName,
                                                         lastLine.spokenLine, root.unreadCount, root.isMuted)
        Accessible.focusable: true
        Accessible.onPressAction: itemState.tap(root.wide)
        // The list hands its keyboard focus to the current row.
        focus: true
        // The menu key (or Shift+F10) opens the row's menu at its middle.
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Menu && !(event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)))
                return
            event.accepted = true
            const p = row.mapToItem(null, row.width / 2, row.height / 2)
            root.showContextMenu(p.x, p.y)
        }

        onActiveFocusChanged: if (activeFocus) root.keyTopic = -1

        FocusRing {
            objectName: "chatRowFocusRing"
            shown: row.activeFocus
            // Inside the row: the list clips at its edges. Beside the topics sheet only
            // the strip of avatars shows, and the ring goes round that.
            anchors.fill: undefined
            anchors.margins: 0
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: root.isTopicsOpen && !root.wide ? Math.min(parent.width, 60) : parent.width
            radius: 8
            z: 2
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.cardColors.selectedBackground
            opacity: mouse.containsMouse ? 1 : 0
        }

        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.PointingHandCursor
            onPressed: mouseEvent => {
                if (mouseEvent.buttons === Qt.RightButton) {
                    const p = mouse.mapToItem(null, mouseEvent.x, mouseEvent.y)
                    root.showContextMenu(p.x, p.y)
                }
            }
            onClicked: mouseEvent => {
                if (mouseEvent.button === Qt.LeftButton)
                    itemState.tap(root.wide)
            }
            // A long press does nothing, and no click follows it.
            onPressAndHold: {}
        }

        // Marks which channel's topics the sheet shows.
        Rectangle {
            visible: root.isTopicsOpen && root.selected
            x: -0.5
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 40
            color: Theme.scheme.outline
        }

        RowLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            UserAvatar {
                Layout.alignment: Qt.AlignVCenter
                size: root.wide ? 30 : 40
                avatarUrl: root.avatarUrl
                backgroundColor: root.hasColor ? root.backgroundColor : Theme.scheme.primaryContainer
                fallbackIcon: "account_circle"
                fallbackIconColor: root.hasColor ? "white" : Theme.scheme.onPrimaryContainer
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 0
                // Beside the topics sheet only the avatars show: no slivers of cut titles.
                opacity: root.isTopicsOpen ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 200 } }
                RowLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Text {
                        objectName: "chatTitle"
                        Layout.maximumWidth: 185
                        Layout.fillWidth: implicitWidth > 185
                        text: root.displayTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.type.bodyMedium.family
                        font.pixelSize: Theme.type.bodyMedium.pixelSize
                        font.weight: root.wide ? Font.Normal : Font.Medium
                        color: Theme.textColors.primary
                    }
                    CircularProgress {
                        objectName: "pinSpinner"
                        visible: itemState.isPinLoading
                        Layout.preferredWidth: 12
                        Layout.preferredHeight: 12
                        strokeWidth: 2
                    }
                    SvgIcon {
                        objectName: "chatMutedMark"
                        visible: root.isMuted
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        name: "headset_off"
                        color: "#5C5855"
                    }
                    Item { Layout.fillWidth: true }
                }
                Text {
                    visible: root.isChannel
                    Layout.fillWidth: true
                    text: root.lastMessageSenderName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.type.bodySmall
                    color: Theme.style.primaryText
                }
                MessagePreview {
                    id: lastLine
                    html: root.lastMessagePreview
                    opensLinks: false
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
                    anchors.topMargin: root.isChannel && root.wide ? 0 : 2
                    spacing: 0
                    SvgIcon {
                        objectName: "chatPinMark"
                        visible: root.isPinned
                        width: 20
                        height: 20
                        anchors.verticalCenter: parent.verticalCenter
                        name: "pinned"
                        color: Theme.iconColors.active
                    }
                    Item {
                        id: expandToggle
                        objectName: "chatExpandToggle"
                        visible: root.isChannel && root.wide
                        width: 35
                        height: 32
                        Accessible.role: Accessible.Button
                        Accessible.name: t.chatItem.topics + ": " + root.displayTitle
                        Accessible.onPressAction: itemState.toggleExpanded()
                        // The current row's toggle is the Tab stop after the row; Shift+Tab goes back to the row.
                        activeFocusOnTab: root.ListView.isCurrentItem && visible
                        Accessible.focusable: activeFocusOnTab
                        onActiveFocusChanged: root.keysLeft(activeFocus)
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                event.accepted = true
                                if (!event.isAutoRepeat)
                                    itemState.toggleExpanded()
                            } else if (event.key === Qt.Key_Backtab) {
                                event.accepted = true
                                row.forceActiveFocus(Qt.BacktabFocusReason)
                            }
                        }
                        FocusRing {
                            objectName: "chatExpandToggleFocusRing"
                            anchors.margins: 0
                            anchors.topMargin: 4
                            anchors.bottomMargin: 4
                            radius: height / 2
                            shown: expandToggle.activeFocus
                        }
                        Rectangle {
                            anchors.fill: parent
                            anchors.topMargin: 6
                            anchors.bottomMargin: 6
                            radius: 35
                            color: Theme.textColors.primary
                            opacity: toggleMouse.pressed ? 0.12 : toggleMouse.containsMouse ? 0.06 : 0
                        }
                        SvgIcon {
                            anchors.centerIn: parent
                            width: 13
                            height: 8
                            name: "arrow_down"
                            color: Theme.textColors.primary
                            rotation: itemState.isExpanded ? 180 : 0
                            Behavior on rotation { NumberAnimation { duration: 200 } }
                        }
                        MouseArea {
                            id: toggleMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: itemState.toggleExpanded()
                        }
                    }
                    Text {
                        objectName: "chatTime"
                        visible: !(root.isChannel && root.wide)
                        width: 35
                        height: 20
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                        text: root.lastMessageDate && !isNaN(root.lastMessageDate) ? Qt.formatTime(root.lastMessageDate, "HH:mm") : ""
                        textFormat: Text.PlainText
                        font: Theme.type.bodySmall
                        color: Theme.textColors.secondary
                    }
                }
                UnreadBadge {
                    id: badge
                    objectName: "chatUnreadBadge"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 2
                    count: root.unreadCount
                    muted: root.isMuted
                }
            }
        }
    }

    // The unfolded topics (wide layouts).
    Item {
        id: topicArea
        objectName: "chatTopics"
        anchors.top: row.bottom
        width: parent.width
        height: root.wide && itemState.isExpanded ? topicColumn.implicitHeight : 0
        clip: true
        Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }

        TopicListModel {
            id: topics
            controller: root.controller
            chatId: root.chatId
            limit: itemState.showAllTopics ? -1 : itemState.topicLimit
            active: root.isChannel && root.wide && (itemState.isExpanded || topicArea.height > 0)
        }

        Column {
            id: topicColumn
            width: parent.width
            // Grows with its rows inside the chat list; only the rows within the
            // chat list's viewport (and its cache) are made.
            ListView {
                id: topicList
                objectName: "chatTopicList"
                width: parent.width
                height: contentHeight
                interactive: false
                model: topics
                readonly property Item outer: root.ListView.view
                readonly property real offsetInList: root.y + topicArea.y
                displayMarginBeginning: outer ? -Math.max(0, outer.contentY - offsetInList) : 0
                displayMarginEnd: outer ? -Math.max(0, offsetInList + height - outer.contentY - outer.height) : 0
                delegate: TopicItem {
                    width: topicList.width
                    onKeysTaken: root.keyTopic = index
                    controller: root.controller
                    chatId: root.chatId
                    channelColor: root.hasColor ? root.backgroundColor : "#FF8438"
                    channelMuted: root.isMuted
                }
            }
            Item {
                visible: topics.loaded && topics.totalCount > itemState.topicLimit
                width: parent.width
                height: visible ? moreButton.implicitHeight + 16 : 0
                TextButton {
                    id: moreButton
                    objectName: "topicsShowMore"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    radius: 8
                    text: itemState.showAllTopics ? t.chatItem.showLess : t.chatItem.showMore
                    // Only the current row's buttons are Tab stops.
                    button.focusPolicy: root.ListView.isCurrentItem ? Qt.StrongFocus : Qt.NoFocus
                    onActiveFocusChanged: {
                        root.keysLeft(activeFocus)
                        // The list follows its current row, not the buttons inside it.
                        if (activeFocus && Accessibility.keysReason() === Qt.TabFocusReason) {
                            revealMore.left = 8
                            revealMore.restart()
                        }
                    }
                    onClicked: itemState.showAllTopics = !itemState.showAllTopics
                }
                // Again while the rows around it settle (topics laid out, the list placing its row).
                Timer {
                    id: revealMore
                    property int left: 0
                    interval: 40
                    repeat: true
                    triggeredOnStart: true
                    onTriggered: {
                        if (moreButton.activeFocus)
                            Accessibility.reveal(moreButton)
                        if (--left <= 0 || !moreButton.activeFocus)
                            stop()
                    }
                }
            }
        }
    }
}
