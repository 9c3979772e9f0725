import QtQuick
import Tavrel

// The chat area of the messenger: the chat list the screen puts inside, or,
// in pin-ordering mode, the drag list of the shown folder's pins. Each drag
// hands the whole new order to `pinnedOrderChanged`.
Item {
    id: root
    // The MessengerCubit (`Holders.messengerCubit`).
    property var cubit: null
    property bool isPinOrdering: false
    property real topInset: 0
    property real bottomInset: 0
    property real leftInset: 0
    property real rightInset: 0
    // The screen's chat list.
    default property alias chatList: chatListHolder.data
    readonly property alias order: order
    signal pinnedOrderChanged(var updates)

    PinnedChatsOrder {
        id: order
        cubit: root.cubit
        active: root.isPinOrdering
        onOrderChanged: (updates) => root.pinnedOrderChanged(updates)
    }

    Item {
        id: chatListHolder
        anchors.fill: parent
        visible: !root.isPinOrdering
    }

    Loader {
        anchors.fill: parent
        active: root.isPinOrdering
        sourceComponent: PinnedChatsReorderableList {
            order: root.order
            topInset: root.topInset
            bottomInset: root.bottomInset
            leftInset: root.leftInset
            rightInset: root.rightInset
        }
    }
}
