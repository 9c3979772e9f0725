import QtQuick
import Tavrel

// The pop-up menu of one message: quick reactions (the plus swaps in the emoji
// picker) and the message actions. It only reports the choice; each handler
// runs its signal, then closes the menu.
AnimatedOverlay {
    id: root
    objectName: "messageContextMenu"

    property bool isStarred: false
    property bool isMyMessage: false
    property bool canEdit: false
    property bool canDelete: false
    property real messageId: 0
    // The pointer, in the window's coordinates.
    property point position
    property bool pickerShown: false

    signal replay()
    signal edit()
    signal copy()
    signal forward()
    signal toggleStar()
    signal deleteMessage()
    signal emojiSelected(string name)
    signal select()
    signal goToMessage()
    // The menu should go now.
    signal closeRequested()

    readonly property var placement: MessageViews.messageMenuPlacement(Qt.size(width, height), position, isMyMessage)
    readonly property bool down: placement.down
    leftOffset: isMyMessage ? undefined : placement.left
    rightOffset: isMyMessage ? placement.right : undefined
    topOffset: down ? placement.top : undefined
    bottomOffset: down ? undefined : placement.bottom
    origin: down ? (isMyMessage ? Item.TopRight : Item.TopLeft) : (isMyMessage ? Item.BottomRight : Item.BottomLeft)
    isMenu: true
    firstEntry: viewedBy
    onClosed: _close()

    function _close() { root.closeRequested() }
    function _run(action) {
        action()
        _close()
    }
    function _onEmojiSelected(name) { _run(() => root.emojiSelected(name)) }
    function _showMessageReaders() {
        const id = root.messageId
        const at = root.parent
        _close()
        MessageViews.showReaders(at, id)
    }

    Item {
        id: card
        objectName: "menuCard"
        width: root.pickerShown ? 300 : 240
        height: root.pickerShown ? 300 : actions.implicitHeight
        clip: true
        Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

        Column {
            id: actions
            objectName: "menuActions"
            visible: !root.pickerShown
            width: card.width
            topPadding: 8
            bottomPadding: 8

            // Quick reactions and the plus.
            Item {
                objectName: "reactionsRow"
                width: parent.width
                height: 36
                Row {
                    id: quick
                    x: 12
                    width: parent.width - 24
                    height: parent.height
                    readonly property var emojis: MessageViews.popularEmojis()
                    readonly property real gap: (width - (emojis.length + 1) * 28) / Math.max(1, emojis.length)
                    spacing: gap
                    Repeater {
                        model: quick.emojis
                        delegate: TapEffectIcon {
                            required property var modelData
                            objectName: "quickReaction_" + MessageViews.reactionName(modelData.name)
                            anchors.verticalCenter: parent.verticalCenter
                            padding: 4
                            accessibleName: modelData.spokenName
                            UnicodeEmojiWidget {
                                width: 20
                                height: 20
                                horizontalAlignment: Text.AlignHCenter
                                emojiCode: modelData.code
                                size: 20
                            }
                            onTapped: root._onEmojiSelected(MessageViews.reactionName(modelData.name))
                        }
                    }
                    TapEffectIcon {
                        objectName: "moreReactions"
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 4
                        accessibleName: t.contextMenu.moreReactions
                        SvgIcon {
                            width: 20
                            height: 20
                            name: "add"
                            color: Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g, Theme.scheme.onSurface.b, 0.3)
                        }
                        onTapped: root.pickerShown = true
                    }
                }
            }
            Item { width: 1; height: 10 }
            MenuTile {
                id: viewedBy
                objectName: "actionViewedBy"
                icon: "visibility"
                label: t.contextMenu.viewedBy
                onTriggered: root._showMessageReaders()
            }
            MenuTile {
                objectName: "actionReply"
                icon: "reply_icon"
                label: t.contextMenu.reply
                onTriggered: root._run(() => root.replay())
            }
            MenuTile {
                objectName: "actionEdit"
                visible: root.canEdit
                icon: "edit_icon"
                label: t.contextMenu.edit
                onTriggered: root._run(() => root.edit())
            }
            MenuTile {
                objectName: "actionCopy"
                icon: "file_copy_icon"
                label: t.contextMenu.copy
                onTriggered: root._run(() => root.copy())
            }
            MenuTile {
                objectName: "actionForward"
                icon: "forward_icon"
                label: t.contextMenu.forward
                onTriggered: root._run(() => root.forward())
            }
            MenuTile {
                objectName: "actionStar"
                icon: root.isStarred ? "selected_bookmark_icon" : "mark_as_important"
                label: root.isStarred ? t.contextMenu.unmarkAsImportant : t.contextMenu.markAsImportant
                onTriggered: root._run(() => root.toggleStar())
            }
            MenuTile {
                objectName: "actionDelete"
                visible: root.canDelete
                icon: "delete_icon"
                label: t.contextMenu.deleteMessage
                onTriggered: root._run(() => root.deleteMessage())
            }
            MenuTile {
                objectName: "actionSelect"
                icon: "check_circle"
                label: t.contextMenu.select
                onTriggered: root._run(() => root.select())
            }
            MenuTile {
                objectName: "actionOpenInChat"
                icon: "arrow_right_up"
                label: t.contextMenu.openInChat
                onTriggered: root._run(() => root.goToMessage())
            }
        }

        Loader {
            id: picker
            active: root.pickerShown
            width: card.width
            height: 300
            sourceComponent: EmojiPicker {
                readonly property var codes: Holders.emojiKeyboardCubit ? Holders.emojiKeyboardCubit.organizationEmojiCodes : []
                keyboardHeight: 300
                limited: codes.length > 0
                allowedCodes: codes
                onEmojiChosen: (emoji, code, name) => {
                    const serverName = Holders.emojiKeyboardCubit ? Holders.emojiKeyboardCubit.serverNameFor(emoji, name) : name
                    root._onEmojiSelected(serverName)
                }
                onCloseRequested: root.close()
            }
            transform: Scale {
                id: grow
                origin.y: 0
                yScale: 1
            }
            onLoaded: {
                appear.start()
                // The plus had the keys and is gone with the entries: they go to the search.
                item.focusSearch()
            }
            ParallelAnimation {
                id: appear
                NumberAnimation { target: grow; property: "yScale"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
                NumberAnimation { target: picker; property: "y"; from: -12; to: 0; duration: 220; easing.type: Easing.OutCubic }
            }
        }
    }

    // One menu entry: icon, label; the whole row is the tap target.
    component MenuTile: Rectangle {
        id: tile
        property string icon
        property string label
        signal triggered()
        width: parent ? parent.width : 240
        height: visible ? 36 : 0
        radius: 8
        color: tileArea.pressed ? Theme.style.pressedOverlay
             : tileArea.containsMouse || activeFocus ? Theme.style.hoverOverlay : "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.MenuItem
        Accessible.name: label
        Accessible.focusable: true
        Accessible.onPressAction: tile.triggered()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)
                event.accepted = Accessibility.focusNextInMenu(tile, forward)
                return
            }
            if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (!event.isAutoRepeat)
                tile.triggered()
        }
        FocusRing {
            objectName: "menuTileFocusRing"
            // Inside the tile: the card clips at its edges.
            anchors.margins: 1
            shown: tile.activeFocus
        }
        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                name: tile.icon
                color: Theme.iconColors.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tile.label
                textFormat: Text.PlainText
                font.family: Theme.type.bodyMedium.family
                font.pixelSize: Theme.type.bodyMedium.pixelSize
                font.weight: Font.Medium
                color: Theme.textColors.primary
            }
        }
        MouseArea {
            id: tileArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.triggered()
        }
    }
}
