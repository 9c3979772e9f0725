import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "Chat"
    property var chatId
    property var userIds
    property var messageId
    property var focusedMessageId
    routeArguments: ({chatId: chatId, userIds: userIds, messageId: messageId, focusedMessageId: focusedMessageId})
}
