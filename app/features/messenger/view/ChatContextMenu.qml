import QtQuick
import Tavrel

// The chat row's menu: add to folder, pin or unpin, mute or unmute (when
// `canToggleMute`), read all, and create topic for channels.
Column {
    id: root
    property bool isPinned: false
    property bool isMuted: false
    property bool isChannel: false
    property bool canToggleMute: false
    signal addToFolder()
    signal togglePin()
    signal toggleMute()
    signal readAll()
    signal createTopic()

    objectName: "chatContextMenu"
    width: 270
    topPadding: 8
    bottomPadding: 8

    TopicContextMenuAction {
        objectName: "chatMenuAddToFolder"
        width: root.width
        iconName: "folder"
        label: t.chatItem.addToFolder
        onTriggered: root.addToFolder()
    }
    TopicContextMenuAction {
        objectName: "chatMenuPin"
        width: root.width
        iconName: "pinned"
        label: root.isPinned ? t.chatItem.unpinChat : t.chatItem.pinChat
        onTriggered: root.togglePin()
    }
    TopicContextMenuAction {
        objectName: "chatMenuMute"
        visible: root.canToggleMute
        width: root.width
        iconName: root.isMuted ? "volume_up" : "notif"
        label: root.isMuted ? t.chatItem.unmuteChannel : t.chatItem.muteChannel
        onTriggered: root.toggleMute()
    }
    TopicContextMenuAction {
        objectName: "chatMenuReadAll"
        width: root.width
        iconName: "read_receipt"
        label: t.chatItem.readAll
        onTriggered: root.readAll()
    }
    TopicContextMenuAction {
        objectName: "chatMenuCreateTopic"
        visible: root.isChannel
        width: root.width
        iconName: "all_chats"
        label: t.chatItem.createTopic
        onTriggered: root.createTopic()
    }
}
