import QtQuick
import Tavrel

// The page of a channel or topic: the application's channel holder when
// there is one, else the view makes its own and closes it with the page.
ChannelChatView {
    property string screenName: "ChannelChat"
    channelChatCubit: Holders.channelChatCubit
}
