import QtQuick
import Tavrel

// The chat rows of the home screen, 4 px apart. A tap runs `chatTap` and then
// keeps an open info panel in step with the kind of chat tapped.
ListView {
    id: root
    property ChatListController controller: null
    property bool isTopicsOpen: false
    property var selectedChatId: controller ? controller.selectedChatId : undefined
    signal chatTap(var chatId)

    objectName: "messengerChatList"
    model: controller ? controller.chats : null
    spacing: 4
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Accessible.role: Accessible.List
    Accessible.name: t.accessibility.chatList

    // The keyboard walks the chats: Up and Down (through a channel's unfolded
    // topics too), Home and End, Enter opens one, Escape gives the focus back.
    activeFocusOnTab: true
    keyNavigationEnabled: true
    Keys.onPressed: event => {
        if (count === 0)
            return
        switch (event.key) {
        case Qt.Key_Home:
        case Qt.Key_End:
            if (currentItem)
                currentItem.resetKeys()
            currentIndex = event.key === Qt.Key_Home ? 0 : count - 1
            if (currentItem)
                currentItem.resetKeys()
            break
        case Qt.Key_Down:
            if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
                return
            if (currentItem && currentItem.stepKeys(true))
                break
            if (currentIndex + 1 < count) {
                if (currentItem)
                    currentItem.resetKeys()
                incrementCurrentIndex()
                if (currentItem)
                    currentItem.resetKeys()
            }
            break
        case Qt.Key_Up:
            if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
                return
            if (currentItem && currentItem.stepKeys(false))
                break
            if (currentIndex > 0) {
                if (currentItem)
                    currentItem.resetKeys()
                decrementCurrentIndex()
                if (currentItem)
                    currentItem.enterFromBelow()
            }
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (currentItem)
                currentItem.itemState.tap(currentItem.wide)
            break
        case Qt.Key_Escape:
            focus = false
            break
        default:
            return
        }
        event.accepted = true
    }

    delegate: ChatItem {
        width: ListView.view.width
        controller: root.controller
        isTopicsOpen: root.isTopicsOpen
        selectedChatId: root.selectedChatId
        onTapped: {
            root.chatTap(chatId)
            root.controller.followInfoPanel(chatId)
        }
    }
}
