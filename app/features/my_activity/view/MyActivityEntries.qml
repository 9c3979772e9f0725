import QtQuick
import Tavrel

// The five entries of my activity, 4 px apart, in their fixed order.
Column {
    id: root
    required property MyActivityState activity
    spacing: 4

    // The section marks are the same in both themes.
    readonly property var entries: [
        { title: t.messengerView.activity.favorite, icon: "home", mark: "#58A7F7",
          count: 0, muted: false },
        { title: t.messengerView.activity.starredMessages, icon: "selected_bookmark_icon", mark: "#F04C4C",
          count: 0, muted: false },
        { title: t.messengerView.activity.mentions, icon: "alternate_email", mark: "#F0CA4C",
          count: root.activity.mentionsUnreadCount, muted: false },
        { title: t.messengerView.activity.reactions, icon: "emoji_smileys", mark: "#58A333",
          count: 0, muted: false },
        { title: t.messengerView.activity.drafts, icon: "pencil_filled", mark: "#B86BEF",
          count: root.activity.draftsCount, muted: true }
    ]

    Repeater {
        // Five fixed entries.
        model: root.entries.length
        ActivityChatItem {
            required property int index
            objectName: "activityEntry" + index
            width: root.width
            title: root.entries[index].title
            icon: root.entries[index].icon
            markColor: root.entries[index].mark
            count: root.entries[index].count
            isCountMuted: root.entries[index].muted
            selected: root.activity.shownEntry === index
            onTapped: root.activity.open(index)
        }
    }
}
