import QtQuick
import Tavrel

// The entries of a channel's more menu; the mute entry only for a topic the
// chat list has loaded.
Column {
    id: root
    objectName: "channelChatContextMenu"
    property bool topicFound: false
    property bool topicMuted: false
    signal addToFolder()
    signal toggleTopicMute()
    signal readAll()
    signal createTopic()

    width: 270

    ChatContextMenuAction {
        objectName: "menuAddToFolder"
        iconName: "folder"
        label: t.folders.addToFolder
        onTapped: root.addToFolder()
    }
    ChatContextMenuAction {
        objectName: "menuMuteTopic"
        visible: root.topicFound
        iconName: root.topicMuted ? "volume_up" : "notif"
        label: root.topicMuted ? t.topicItem.unmuteTopic : t.topicItem.muteTopic
        onTapped: root.toggleTopicMute()
    }
    ChatContextMenuAction {
        objectName: "menuReadAll"
        iconName: "read_receipt"
        label: t.readAllMessages
        onTapped: root.readAll()
    }
    ChatContextMenuAction {
        objectName: "menuCreateTopic"
        iconName: "all_chats"
        label: t.topic.createTopic
        onTapped: root.createTopic()
    }
}
