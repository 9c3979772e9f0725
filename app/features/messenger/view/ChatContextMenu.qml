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

    objectName: "chatMenuEntries"
    width: 270

    ChatContextMenuAction {
        objectName: "chatMenuAddToFolder"
        width: root.width
        iconName: "folder"
        label: t.chatItem.addToFolder
        onTapped: root.addToFolder()
    }
    ChatContextMenuAction {
        objectName: "chatMenuPin"
        width: root.width
        iconName: "pinned"
        label: root.isPinned ? t.chatItem.unpinChat : t.chatItem.pinChat
        onTapped: root.togglePin()
    }
    ChatContextMenuAction {
        objectName: "chatMenuMute"
        visible: root.canToggleMute
        width: root.width
        iconName: root.isMuted ? "volume_up" : "notif"
        label: root.isMuted ? t.chatItem.unmuteChannel : t.chatItem.muteChannel
        onTapped: root.toggleMute()
    }
    ChatContextMenuAction {
        objectName: "chatMenuReadAll"
        width: root.width
        iconName: "read_receipt"
        label: t.chatItem.readAll
        onTapped: root.readAll()
    }
    ChatContextMenuAction {
        objectName: "chatMenuCreateTopic"
        visible: root.isChannel
        width: root.width
        iconName: "all_chats"
        label: t.chatItem.createTopic
        onTapped: root.createTopic()
    }
}
