import QtQuick
import Tavrel

// The loading placeholder of a conversation: 20 message rows, 12 apart, inset
// 12 at the sides and bottom. `isOwn(index)` puts a row on the own side.
// TODO: MessageItem rows of MessageEntity.fake drawn as skeletons, once the item exists.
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
            delegate: Item {
                required property int index
                readonly property bool own: root.isOwn(index)
                width: parent ? parent.width : 0
                height: 56
                Rectangle {
                    id: avatar
                    visible: !parent.own
                    width: 36
                    height: 36
                    radius: 18
                    anchors.bottom: parent.bottom
                    color: Theme.scheme.surfaceContainerHighest
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: parent.own ? parent.width - width : 44
                    width: Math.min(parent.width * 0.6, 180 + (index * 37) % 160)
                    height: parent.height
                    radius: 12
                    color: Theme.scheme.surfaceContainerHighest
                    opacity: 0.8
                }
            }
        }
    }

    SequentialAnimation on opacity {
        loops: Animation.Infinite
        running: root.visible
        NumberAnimation { from: 1; to: 0.55; duration: 700; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 0.55; to: 1; duration: 700; easing.type: Easing.InOutQuad }
    }
}
