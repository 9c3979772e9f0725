import QtQuick
import QtQuick.Layouts
import Tavrel
import "ChatListMenus.js" as Menus

// One topic of an unfolded channel row: colour bar, "# name", mute mark, last
// sender and preview, unread badge. A tap selects the topic; a secondary press
// opens the topic's menu.
Item {
    id: root
    property ChatListController controller: null
    property var chatId
    // The channel's colour, else orange.
    property color channelColor: "#FF8438"
    property bool channelMuted: false
    required property string topicName
    required property string lastSender
    required property string preview
    required property bool isTopicMuted
    required property int unreadCount
    required property bool placeholder
    required property int index
    // Only the open topic of the selected channel: another channel may have a topic of the same name.
    readonly property bool selected: !placeholder && controller !== null && controller.selectedTopic === topicName
                                     && controller.selectedChatId !== undefined && controller.selectedChatId == chatId

    objectName: placeholder ? "topicPlaceholder" : "topicItem_" + topicName
    implicitHeight: 76
    // The keys came to this topic (its channel's row walks its topics by arrows).
    signal keysTaken()
    function takeKeys() { body.forceActiveFocus(Qt.TabFocusReason) }

    TextMetrics {
        id: readAllMetrics
        font.family: Theme.type.bodyMedium.family
        font.pixelSize: Theme.type.bodyMedium.pixelSize
        font.weight: Font.Medium
        text: t.topicItem.readAll
    }

    // The menu's width: the first label's width plus 56, kept inside the screen.
    function calculateMenuWidth(screenWidth) {
        return Math.max(44, Math.min(readAllMetrics.advanceWidth + 56, screenWidth - 16))
    }

    function openContextMenu(globalX, globalY) {
        Menus.closeTopicMenu()
        const overlayRoot = root.Window.window ? root.Window.window.contentItem : null
        if (!overlayRoot || overlayRoot.width <= 0)
            return
        const p = overlayRoot.mapFromGlobal(globalX, globalY)
        const m = calculateMenuWidth(overlayRoot.width)
        const at = Menus.placement(p.x, p.y, overlayRoot.width, overlayRoot.height, m, 52)
        ChatContextMenuOverlay.close()
        Menus.topicMenu = topicMenuComponent.createObject(overlayRoot, {
            leftOffset: at.left,
            topOffset: at.top,
            bottomOffset: at.bottom,
            origin: at.down ? Item.TopLeft : Item.BottomLeft,
            menuWidth: m
        })
    }

    Component {
        id: topicMenuComponent
        AnimatedOverlay {
            id: overlay
            property real menuWidth: 200
            isMenu: true
            onClosed: Menus.closeTopicMenu()
            TopicContextMenu {
                menuWidth: overlay.menuWidth
                isTopicMuted: root.isTopicMuted
                onReadAll: {
                    Menus.closeTopicMenu()
                    root.controller.readAll(root.chatId, root.topicName)
                }
                onMute: root.setMuted(true)
                onUnmute: root.setMuted(false)
            }
        }
    }

    // The menu stays open while the request runs.
    function setMuted(muted) {
        root.controller.setTopicMuted(root, root.chatId, root.topicName, muted).then(() => Menus.closeTopicMenu())
    }

    Rectangle {
        id: body
        anchors.fill: parent
        anchors.topMargin: 0
        radius: 8
        color: root.selected ? Theme.cardColors.selectedBackground : "transparent"
        Accessible.role: Accessible.ListItem
        Accessible.name: root.placeholder || !t ? "" : MessagePreviewSupport.spokenRow("# " + root.topicName, root.lastSender,
                                                                                lastLine.spokenLine, root.unreadCount,
                                                                                root.isTopicMuted)
        Accessible.ignored: root.placeholder
        Accessible.onPressAction: if (!root.placeholder) root.controller.selectTopic(root.chatId, root.topicName)
        Accessible.focusable: !root.placeholder
        onActiveFocusChanged: if (activeFocus) root.keysTaken()
        // Space, Enter and Return open the topic; the menu key (or Shift+F10) opens its menu.
        Keys.onPressed: event => {
            if (root.placeholder)
                return
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                if (!event.isAutoRepeat)
                    root.controller.selectTopic(root.chatId, root.topicName)
            } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                event.accepted = true
                const g = body.mapToGlobal(body.width / 2, body.height / 2)
                root.openContextMenu(g.x, g.y)
            }
        }
        FocusRing {
            objectName: "topicFocusRing"
            shown: body.activeFocus
            anchors.margins: 0
            radius: 8
            z: 2
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.cardColors.selectedBackground
            opacity: mouse.containsMouse && !root.placeholder ? 1 : 0
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            enabled: !root.placeholder
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.PointingHandCursor
            onPressed: mouseEvent => {
                if (mouseEvent.buttons === Qt.RightButton) {
                    const g = mouse.mapToGlobal(mouseEvent.x, mouseEvent.y)
                    root.openContextMenu(g.x, g.y)
                }
            }
            onClicked: mouseEvent => {
                if (mouseEvent.button === Qt.LeftButton)
                    root.controller.selectTopic(root.chatId, root.topicName)
            }
            onPressAndHold: {}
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
            visible: !root.placeholder
            anchors.left: bar.right
            anchors.leftMargin: 12
            anchors.right: badge.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            RowLayout {
                spacing: 4
                Layout.fillWidth: true
                Text {
                    id: name
                    objectName: "topicName"
                    Layout.maximumWidth: 235
                    Layout.fillWidth: implicitWidth > 235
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
                SvgIcon {
                    objectName: "topicMutedMark"
                    visible: root.isTopicMuted
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    name: "headset_off"
                    color: "#5C5855"
                }
                Item { Layout.fillWidth: true }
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
                id: lastLine
                html: root.preview
                opensLinks: true
            }
        }

        TopicSkeletonLines {
            visible: root.placeholder
            anchors.left: bar.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            lineWidth: Math.max(40, root.width - 120)
        }

        UnreadBadge {
            id: badge
            objectName: "topicUnreadBadge"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            count: root.unreadCount
            muted: root.channelMuted || root.isTopicMuted
        }
    }
}
