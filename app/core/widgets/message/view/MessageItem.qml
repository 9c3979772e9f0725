import QtQuick
import QtQuick.Window
import Tavrel
import Tavrel.Navigation
import "MessageMenuSlot.js" as MessageMenuSlot

// One message row: the avatar or selection mark, the bubble with the body, the
// time and the reactions. A secondary click opens the message menu, a double
// tap replies, and in select mode a click or tap toggles the selection.
Item {
    id: root
    objectName: "messageItem"

    // The list's model, which carries out the row's actions (none for placeholder rows).
    property var listModel: null
    property bool isMyMessage: false
    property bool isSkeleton: false
    property bool showTopic: false
    // MessageUIOrder: 0 single, 1 first, 2 middle, 3 last, 4 lastSingle.
    property int messageOrder: 0
    property real myUserId: -1
    property bool isNewDay: false
    property bool isSelectMode: false
    property bool isSelected: false
    property bool isFocused: false
    // The row the keyboard walk is on: only its buttons are Tab stops.
    property bool isKeyboardCurrent: true
    // Reply: the message id and the selected text, or undefined when none is selected.
    signal tapQuote(real messageId, var quote)
    // Edit: {id, content}.
    signal tapEditMessage(var request)

    property real messageId: 0
    property string senderFullName
    property string avatarUrl
    property string content
    property string subject
    property string time
    property bool isRead: false
    property bool isStarred: false
    property bool isCall: false
    property string callName
    property var reactions: []
    // What a screen reader says of the row (from the list's model).
    property string accessibleName: senderFullName
    property string accessibleDescription: ""

    // The text selected in the body; "" when none.
    property string selectedText: ""

    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property int sizeClass: ScreenSize.currentSize(windowWidth)
    readonly property bool wide: sizeClass < 3
    readonly property bool avatarShown: isMyMessage ? false : isSkeleton ? true : isSelectMode ? false
        : (isNewDay || messageOrder === 3 || messageOrder === 0 || messageOrder === 4)
    readonly property bool senderNameShown: messageOrder === 1 || messageOrder === 0 || messageOrder === 4
    // False while a list holds the row for reuse: it then takes another message's
    // focus and selection without a fade.
    property bool tintsAnimate: true
    // Set once the row is made: a tint made with the row shows at once.
    property bool _made: false
    Component.onCompleted: _made = true
    // The resting colour; a focused message is tinted over it in the primary colour.
    readonly property color bubbleColor: isCall ? Theme.messageColors.callBubble
        : isMyMessage ? Theme.messageColors.ownBubble : Theme.messageColors.otherBubble
    readonly property real bodyMaxWidth: width * (sizeClass === 0 ? 0.8 : sizeClass === 1 ? 0.7 : 0.6)
    readonly property bool hasReactions: reactions && reactions.length > 0

    implicitHeight: bubble.height
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleName
    Accessible.description: accessibleDescription
    Accessible.focusable: true
    Accessible.ignored: isSkeleton

    onContentChanged: selectedText = ""
    // A row the keyboard walk leaves keeps no button with the keys.
    onIsKeyboardCurrentChanged: if (!isKeyboardCurrent) focus = true

    // Actions.
    function onReplay() {
        if (isSelectMode)
            return
        tapQuote(messageId, selectedText === "" ? undefined : selectedText)
    }
    function onEditMessage() {
        tapEditMessage({id: messageId, content: content})
    }
    function onCopy() { if (listModel) listModel.copy(messageId, selectedText) }
    function handleDeleteMessage() { if (listModel) listModel.deleteMessage(root, messageId) }
    function handleToggleIsStarred(starred) { if (listModel) listModel.toggleStar(root, messageId, starred) }
    function handleEmojiSelected(name) { if (listModel) listModel.react(root, messageId, name) }
    function onSelect() { if (listModel) listModel.startSelection(messageId) }
    function onGoToMessage() { if (listModel) listModel.goToMessage(root, messageId) }
    function onForward() {
        const text = selectedText
        ForwardMessageMixin.forward(root, function () { root._closeOverlay() }, messageId, text === "" ? undefined : text)
    }
    // The camera and microphone need no permission request on this platform.
    function joinCall() {
        if (!listModel)
            return
        const target = listModel.callTarget(messageId)
        if (!target.link)
            return
        if (wide) {
            if (Holders.callCubit)
                Holders.callCubit.openCall(target.title, target.link)
        } else {
            Router.pushNamed("/call", {}, target.link)
        }
    }

    function _closeOverlay() {
        MessageMenuSlot.close()
    }
    // The menu from the keyboard, at the bubble's centre.
    function openMenuFromKeyboard() {
        if (isSelectMode || isSkeleton)
            return
        _openContextMenu(bubble.mapToItem(null, bubble.width / 2, bubble.height / 2))
    }
    function _openContextMenu(scenePosition) {
        _closeOverlay()
        const overlay = root.Window.contentItem
        if (!overlay || !root.visible)
            return
        const at = overlay.mapFromItem(null, scenePosition.x, scenePosition.y)
        const menu = menuComponent.createObject(overlay, {position: Qt.point(at.x, at.y)})
        MessageMenuSlot.hold(menu, root)
    }
    Component.onDestruction: MessageMenuSlot.closeOwnedBy(root)

    Component {
        id: menuComponent
        MessageContextMenu {
            isStarred: root.isStarred
            isMyMessage: root.isMyMessage
            messageId: root.messageId
            canEdit: root.isMyMessage
            canDelete: root.isMyMessage
            onReplay: root.onReplay()
            onEdit: root.onEditMessage()
            onCopy: root.onCopy()
            onForward: root.onForward()
            onToggleStar: root.handleToggleIsStarred(root.isStarred)
            onDeleteMessage: root.handleDeleteMessage()
            onEmojiSelected: name => root.handleEmojiSelected(name)
            onCloseRequested: root._closeOverlay()
            onSelect: root.onSelect()
            onGoToMessage: root.onGoToMessage()
        }
    }

    // Leading slot: avatar, selection mark or an empty 30-pixel slot.
    Item {
        id: leading
        objectName: "leadingSlot"
        width: 30
        height: 30
        x: root.isMyMessage && !root.isSelectMode ? bubble.x - 12 - 30 : 0
        y: bubble.height - height
        UserAvatar {
            objectName: "messageAvatar"
            visible: root.avatarShown && !root.isSkeleton
            // In the scene only while shown.
            parent: root.avatarShown && !root.isSkeleton ? leading : null
            size: 30
            avatarUrl: root.avatarUrl
            fallbackIcon: "account_circle"
        }
        // Parts most rows never show are made only while shown: a placeholder's
        // avatar, or the selection mark in place of the avatar.
        Loader {
            active: root.avatarShown ? root.isSkeleton : root.isSelectMode
            sourceComponent: root.avatarShown ? skeletonAvatar : selectionMark
        }
        Component {
            id: skeletonAvatar
            Rectangle {
                width: 30
                height: 30
                radius: 15
                color: Theme.scheme.surfaceContainerHighest
            }
        }
        Component {
            id: selectionMark
            SelectionIndicator { isSelected: root.isSelected }
        }
    }

    Item {
        id: bubble
        objectName: "messageBubble"
        // In select mode the row's taps select; the text, links and chips wait.
        enabled: !root.isSelectMode
        readonly property real maxWidth: root.avatarShown ? root.windowWidth * 0.9 : Infinity
        width: Math.min(maxWidth, content.width + 24)
        height: Math.max(root.avatarShown ? 40 : 0, content.height + 24)
        x: root.isMyMessage ? root.width - width : 42
        readonly property bool squareBottomRight: root.isMyMessage
        readonly property bool squareBottomLeft: !root.isMyMessage && root.avatarShown

        Rectangle {
            id: fill
            anchors.fill: parent
            radius: 8
            color: root.bubbleColor
        }
        Rectangle {
            visible: bubble.squareBottomRight || bubble.squareBottomLeft
            width: 8
            height: 8
            anchors.bottom: parent.bottom
            x: bubble.squareBottomRight ? parent.width - width : 0
            color: fill.color
        }
        // Only a change of focus or selection animates: a new row or a theme switch
        // shows its colours at once. A tint is made when it is to show and goes once
        // it has faded out.
        Loader {
            id: focusTint
            property bool fading: false
            anchors.fill: parent
            active: root.isFocused || fading
            sourceComponent: Item {
                objectName: "focusTint"
                opacity: 0
                visible: opacity > 0
                layer.enabled: visible && opacity < 1
                onOpacityChanged: focusTint.fading = opacity > 0
                Component.onCompleted: opacity = Qt.binding(() => root.isFocused ? 1 : 0)
                Behavior on opacity {
                    enabled: root.tintsAnimate && root._made
                    NumberAnimation { duration: 600; easing.type: Easing.InOutQuad }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Theme.scheme.primary
                }
                Rectangle {
                    visible: bubble.squareBottomRight || bubble.squareBottomLeft
                    width: 8
                    height: 8
                    anchors.bottom: parent.bottom
                    x: bubble.squareBottomRight ? parent.width - width : 0
                    color: Theme.scheme.primary
                }
            }
        }
        Loader {
            id: selectionTint
            property bool fading: false
            anchors.fill: parent
            active: (root.isSelectMode && root.isSelected) || fading
            sourceComponent: Item {
                objectName: "selectionTint"
                opacity: 0
                visible: opacity > 0
                layer.enabled: visible
                onOpacityChanged: selectionTint.fading = opacity > 0
                Component.onCompleted: opacity = Qt.binding(() => root.isSelectMode && root.isSelected ? 1 : 0)
                Behavior on opacity {
                    enabled: root.tintsAnimate && root._made
                    NumberAnimation { duration: 600; easing.type: Easing.InOutQuad }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Theme.messageColors.selection
                }
                Rectangle {
                    visible: bubble.squareBottomRight || bubble.squareBottomLeft
                    width: 8
                    height: 8
                    anchors.bottom: parent.bottom
                    x: bubble.squareBottomRight ? parent.width - width : 0
                    color: Theme.messageColors.selection
                }
            }
        }

        Loader {
            anchors.fill: parent
            active: root.activeFocus
            sourceComponent: FocusRing {
                shown: true
                radius: 11
            }
        }

        Column {
            id: content
            x: 12
            y: 12
            Item {
                id: mainLine
                // The call's body or the message's.
                readonly property real bodyWidth: root.isCall ? callBody.implicitWidth : body.width
                readonly property real bodyHeight: root.isCall ? callBody.implicitHeight : body.height
                width: bodyWidth + (root.hasReactions ? 0 : meta.width)
                height: Math.max(bodyHeight, root.hasReactions ? 0 : meta.height)
                Loader {
                    id: callBody
                    active: root.isCall
                    sourceComponent: MessageCallBody { callName: root.callName }
                }
                MessageBody {
                    id: body
                    visible: !root.isCall
                    showSenderName: root.senderNameShown
                    isSkeleton: root.isSkeleton
                    showTopic: root.showTopic
                    senderFullName: root.senderFullName
                    subject: root.subject
                    content: root.isCall || root.isSkeleton ? "" : root.content
                    messageId: root.messageId
                    maxWidth: root.bodyMaxWidth
                    narrow: !root.wide
                    backgroundColor: fill.color
                    tabStop: root.isKeyboardCurrent
                    onSelectionTextChanged: text => root.selectedText = text
                    onTopicTapped: if (root.listModel) root.listModel.openChatFromMessage(root.messageId)
                }
                Item {
                    id: metaSlot
                    visible: !root.hasReactions
                    x: mainLine.bodyWidth
                    y: root.isCall ? 0 : parent.height - height
                    width: meta.width
                    height: meta.height
                }
            }
            Item {
                id: reactionLine
                visible: root.hasReactions
                width: reactionsList.width + meta.width
                height: Math.max(reactionsList.height, meta.height)
                Loader {
                    id: reactionsList
                    active: root.hasReactions
                    sourceComponent: MessageReactionsList {
                        reactions: root.hasReactions ? root.reactions : []
                        maxWidth: root.bodyMaxWidth
                        tabStop: root.isKeyboardCurrent
                        onChipTapped: (name, mine) => { if (root.listModel) root.listModel.toggleReaction(root.messageId, name, mine) }
                    }
                }
            }
        }
        // The time and the join-call button, beside the body or the reactions.
        Column {
            id: meta
            parent: root.hasReactions ? reactionLine : metaSlot
            x: root.hasReactions ? reactionsList.width : 0
            y: root.hasReactions ? (root.isCall ? 0 : reactionLine.height - height) : 0
            Loader {
                active: root.isCall
                visible: active
                anchors.right: parent.right
                sourceComponent: TapEffectIcon {
                    objectName: "joinCallButton"
                    tabStop: root.isKeyboardCurrent
                    accessibleName: t.messagesList.joinCall
                    SvgIcon {
                        width: 32
                        height: 32
                        name: "call"
                        color: "#26C038"
                    }
                    onTapped: root.joinCall()
                }
            }
            MessageTime {
                anchors.right: parent.right
                time: root.time
                isStarred: root.isStarred
                isMyMessage: root.isMyMessage
                isRead: root.isRead
                isSkeleton: root.isSkeleton
            }
        }
    }

    // Secondary click: the menu (not in select mode). Primary presses pass on to the text.
    MouseArea {
        objectName: "secondaryClickArea"
        anchors.fill: parent
        z: 5
        enabled: !root.isSelectMode && !root.isSkeleton
        acceptedButtons: Qt.RightButton
        onPressed: mouse => {
            if (mouse.buttons === Qt.RightButton)
                root._openContextMenu(mapToItem(null, mouse.x, mouse.y))
        }
    }
    // Double click replies, on the text as on the margins. The handler only watches
    // (a tap handler here would take the press from the text, and a drag would no
    // longer select): a second press close by and soon after a still first one.
    Item {
        objectName: "replyTapArea"
        anchors.fill: parent
        z: 5
        PointHandler {
            property real firstPress: 0
            property point firstPoint
            property bool moved: false
            // The selection before the clicks: the text selects a word on a double click.
            property string selectionBefore: ""
            enabled: !root.isSkeleton && !root.isSelectMode
            acceptedButtons: Qt.LeftButton
            onTranslationChanged: if (active && Math.hypot(translation.x, translation.y) > Qt.styleHints.startDragDistance)
                                      moved = true
            onActiveChanged: {
                if (!active)
                    return
                const at = point.scenePosition
                const near = Math.hypot(at.x - firstPoint.x, at.y - firstPoint.y) <= Qt.styleHints.startDragDistance
                if (!moved && near && Date.now() - firstPress <= Qt.styleHints.mouseDoubleClickInterval) {
                    firstPress = 0
                    root.selectedText = selectionBefore
                    root.onReplay()
                } else {
                    firstPress = Date.now()
                    firstPoint = at
                    selectionBefore = root.selectedText
                }
                moved = false
            }
        }
    }
    // Select mode: the whole row toggles the selection, a mouse on pressing the
    // primary button alone, a touch on lifting unless it moved more than 6 pixels.
    Loader {
        anchors.fill: parent
        z: 6
        active: root.isSelectMode && !root.isSkeleton
        sourceComponent: Item {
            id: selectArea
            objectName: "selectArea"
            function toggle() {
                if (root.listModel)
                    root.listModel.toggleSelection(root.messageId)
            }
            PointHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                acceptedButtons: Qt.LeftButton
                onActiveChanged: if (active && point.pressedButtons === Qt.LeftButton) selectArea.toggle()
            }
            TapHandler {
                acceptedDevices: PointerDevice.TouchScreen
                dragThreshold: 6
                onTapped: selectArea.toggle()
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
