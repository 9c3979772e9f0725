import QtQuick
import Tavrel

// The create-chat card's content: start a direct chat, create a channel, start
// a group chat. Each entry first closes the card, then shows its dialog.
Column {
    id: root
    // The signed-in user as the messenger knows it; -1 when none.
    property var selfUserId: -1
    // Removes the card.
    signal close()

    width: parent ? parent.width : 260

    // The window's content outlives the card, so dialogs open from there.
    function host() { return root.Window.window ? root.Window.window.contentItem : root }

    CreateChatItem {
        objectName: "createChatMenuStartChat"
        width: root.width
        text: t.messengerView.createChatMenu.startChat
        iconName: "person_add"
        onClicked: {
            const context = root.host()
            root.close()
            CreateChatDialogs.startChat(context)
        }
    }
    CreateChatItem {
        objectName: "createChatMenuCreateChannel"
        width: root.width
        text: t.messengerView.createChatMenu.createChannel
        iconName: "campaign"
        onClicked: {
            const context = root.host()
            root.close()
            CreateChatDialogs.createChannel(context)
        }
    }
    CreateChatItem {
        objectName: "createChatMenuCreateGroupChat"
        width: root.width
        text: t.messengerView.createChatMenu.createGroupChat
        iconName: "group"
        iconWidth: 25
        onClicked: {
            const context = root.host()
            const self = root.selfUserId
            root.close()
            CreateChatDialogs.createGroupChat(context, self === undefined || self === null ? -1 : self)
        }
    }
}
