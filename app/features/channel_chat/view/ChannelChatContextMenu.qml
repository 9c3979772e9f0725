import QtQuick
import QtQuick.Controls
import Tavrel

// The menu of a channel's more button; the mute entry only for a topic the
// chat list has loaded.
Popup {
    id: root
    objectName: "channelChatContextMenu"
    property bool topicFound: false
    property bool topicMuted: false
    signal addToFolder()
    signal toggleTopicMute()
    signal readAll()
    signal createTopic()

    function popupAt(scenePosition) {
        const p = parent ? parent.mapFromItem(null, scenePosition.x, scenePosition.y) : scenePosition
        x = p.x
        y = p.y
        open()
    }

    padding: 6
    width: 280
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 12
        color: Theme.scheme.surface
        border.color: Theme.style.divider
    }

    contentItem: Column {
        objectName: "channelMenuRows"
        spacing: 0
        ConversationMenuRow {
            objectName: "menuAddToFolder"
            width: parent.width
            iconName: "folder"
            label: t.folders.addToFolder
            onTapped: root.addToFolder()
        }
        ConversationMenuRow {
            objectName: "menuMuteTopic"
            visible: root.topicFound
            width: parent.width
            iconName: root.topicMuted ? "volume_up" : "notif"
            label: root.topicMuted ? t.topicItem.unmuteTopic : t.topicItem.muteTopic
            onTapped: root.toggleTopicMute()
        }
        ConversationMenuRow {
            objectName: "menuReadAll"
            width: parent.width
            iconName: "read_receipt"
            label: t.readAllMessages
            onTapped: root.readAll()
        }
        ConversationMenuRow {
            objectName: "menuCreateTopic"
            width: parent.width
            iconName: "all_chats"
            label: t.topic.createTopic
            onTapped: root.createTopic()
        }
    }
}
