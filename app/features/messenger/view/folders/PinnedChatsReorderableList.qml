import QtQuick
import Tavrel

// The pinned chats of the shown folder, reordered by dragging a row's handle
// (or Alt+Up/Down on a focused handle). Input waits while a drop is handled.
Item {
    id: root
    required property PinnedChatsOrder order
    readonly property bool isBusy: order.isReordering
    property real topInset: 0
    property real bottomInset: 0
    property real leftInset: 0
    property real rightInset: 0

    ListView {
        id: list
        objectName: "pinnedChatsReorderList"
        anchors.fill: parent
        anchors.leftMargin: root.leftInset
        anchors.rightMargin: root.rightInset
        topMargin: root.topInset
        bottomMargin: root.bottomInset
        spacing: 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: !dragging
        model: root.order.chats
        property bool dragging: false
        // Where a dragged row would go: before this row; -1 while nothing is dragged.
        property int dropIndex: -1

        moveDisplaced: Transition { NumberAnimation { properties: "y"; duration: 150; easing.type: Easing.OutCubic } }
        move: Transition { NumberAnimation { properties: "y"; duration: 150; easing.type: Easing.OutCubic } }

        delegate: Item {
            id: slot
            required property int index
            required property var model
            objectName: "pinned-chat-" + model.chatId
            width: ListView.view.width
            height: item.implicitHeight
            z: dragArea.drag.active ? 10 : 0

            ChatReorderItem {
                id: item
                width: slot.width
                height: slot.height
                index: slot.index
                title: slot.model.title
                avatarUrl: slot.model.avatarUrl
                chatColor: slot.model.chatColor
                isChannel: slot.model.isChannel
                lastSender: slot.model.lastSender
                preview: slot.model.preview

                // The dragged row floats on a shadow.
                Rectangle {
                    z: -1
                    visible: dragArea.drag.active
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: -4
                    radius: 8
                    color: "#000000"
                    opacity: 0.18
                }

                Keys.onPressed: (event) => {
                    if (!(event.modifiers & Qt.AltModifier) || root.isBusy) return
                    if (event.key === Qt.Key_Up && slot.index > 0) {
                        root.order.move(slot.index, slot.index - 1)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Down && slot.index < list.count - 1) {
                        root.order.move(slot.index, slot.index + 2)
                        event.accepted = true
                    }
                }
            }

            MouseArea {
                id: dragArea
                objectName: "dragArea"
                anchors.right: parent.right
                anchors.rightMargin: 8
                width: 40
                height: slot.height
                preventStealing: true
                cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                drag.target: item
                drag.axis: Drag.YAxis
                drag.minimumY: -slot.y - slot.height / 2
                drag.maximumY: list.contentHeight - slot.y - slot.height / 2
                onPressed: item.handle.forceActiveFocus()
                onPositionChanged: {
                    if (!drag.active) return
                    list.dragging = true
                    const centre = slot.y + item.y + item.height / 2
                    const over = list.indexAt(10, centre)
                    if (over < 0) {
                        list.dropIndex = centre < 0 ? 0 : list.count
                    } else {
                        const target = list.itemAtIndex(over)
                        list.dropIndex = centre < target.y + target.height / 2 ? over : over + 1
                    }
                }
                onReleased: {
                    const from = slot.index
                    const to = list.dropIndex
                    item.y = 0
                    list.dragging = false
                    list.dropIndex = -1
                    if (to >= 0 && to !== from && to !== from + 1) root.order.move(from, to)
                }
                onCanceled: {
                    item.y = 0
                    list.dragging = false
                    list.dropIndex = -1
                }
            }
        }

        // Where the dragged row will land.
        Rectangle {
            objectName: "dropIndicator"
            visible: list.dropIndex >= 0
            parent: list.contentItem
            x: 8
            width: list.width - 16
            height: 2
            radius: 1
            color: Theme.scheme.primary
            y: {
                if (list.dropIndex < 0) return 0
                if (list.dropIndex >= list.count) {
                    const last = list.itemAtIndex(list.count - 1)
                    return last ? last.y + last.height + 1 : 0
                }
                const next = list.itemAtIndex(list.dropIndex)
                return next ? next.y - 3 : 0
            }
        }
    }

    // Absorbs input while a drop is handled.
    MouseArea {
        anchors.fill: parent
        visible: root.isBusy
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => { wheel.accepted = true }
    }
}
