import QtQuick
import Tavrel

// The messages that mention the user, each with its topic line.
ActivityListView {
    objectName: "mentionsView"
    kind: ActivityViewState.Mentions
    title: t.mentions.title
    emptyText: t.mentions.empty
    badgeColor: Theme.style.mentionsMark
    badgeIcon: "alternate_email"
    showTopic: true
}
