import QtQuick
import Tavrel

// The loading placeholder of a conversation: 20 skeleton message rows, 12
// apart, inset 12 at the sides and bottom. `isOwn(index)` puts a row on the own side.
Item {
    id: root
    objectName: "conversationSkeleton"
    property var isOwn: function (index) { return index % 2 === 0 }
    clip: true

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 12
        Repeater {
            model: 20
            delegate: MessageItem {
                required property int index
                width: parent ? parent.width : 0
                isSkeleton: true
                isMyMessage: root.isOwn(index)
                messageOrder: 0
            }
        }
    }
}
