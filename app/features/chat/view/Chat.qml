import QtQuick
import Tavrel

// The page of a direct, group or self chat: the application's chat holder
// when there is one, else the view makes its own and closes it with the page.
ChatView {
    id: page
    property string screenName: "Chat"
    chatCubit: Holders.chatCubit
}
