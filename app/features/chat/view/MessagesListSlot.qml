import QtQuick
import Tavrel

// Where a conversation's message list goes, with the mention popup over it at
// left 50, bottom 0.
// TODO: MessagesList (messages, paging, read marking, select mode, focused
// message) once the list exists; until then the slot stays empty.
Item {
    id: root
    objectName: "messagesListSlot"
    property ConversationViewState viewState: null
    property QtObject cubit: null
    property bool showTopic: true
    signal readAll()
}
