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
