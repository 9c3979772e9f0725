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

    // The keyboard walks the chats: Up and Down, Home and End, Enter opens one,
    // Escape gives the focus back.
    activeFocusOnTab: true
    keyNavigationEnabled: true
    Keys.onPressed: event => {
        if (count === 0)
            return
        switch (event.key) {
        case Qt.Key_Home: currentIndex = 0; break
        case Qt.Key_End: currentIndex = count - 1; break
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
