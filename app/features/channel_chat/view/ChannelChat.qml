import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "ChannelChat"
    property var chatId
    property var channelId
    property var topicName
    property var messageId
    property var focusedMessageId
    routeArguments: ({chatId: chatId, channelId: channelId, topicName: topicName, messageId: messageId, focusedMessageId: focusedMessageId})
}
