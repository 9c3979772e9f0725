import QtQuick
import Tavrel

// The own messages that received reactions.
ActivityListView {
    objectName: "reactionsView"
    kind: ActivityViewState.Reactions
    title: t.reactions.title
    emptyText: t.reactions.empty
    badgeColor: Theme.style.reactionsMark
    badgeIcon: "emoji_smileys"
    showTopic: false
}
