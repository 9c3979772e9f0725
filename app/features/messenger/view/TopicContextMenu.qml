import QtQuick
import Tavrel

// A topic row's menu: read all, and mute or unmute the topic.
Column {
    id: root
    property bool isTopicMuted: false
    property real menuWidth: 200
    signal readAll()
    signal mute()
    signal unmute()

    objectName: "topicContextMenu"
    width: menuWidth
    topPadding: 8
    bottomPadding: 8

    ChatContextMenuAction {
        objectName: "topicMenuReadAll"
        width: root.width
        iconName: "read_receipt"
        label: t.topicItem.readAll
        onTapped: root.readAll()
    }
    ChatContextMenuAction {
        objectName: "topicMenuMute"
        width: root.width
        iconName: "notif"
        label: root.isTopicMuted ? t.topicItem.unmuteTopic : t.topicItem.muteTopic
        onTapped: root.isTopicMuted ? root.unmute() : root.mute()
    }
}
