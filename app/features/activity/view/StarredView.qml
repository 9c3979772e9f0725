import QtQuick
import Tavrel

// The starred messages: the bookmark badge, no topic line.
ActivityListView {
    objectName: "starredView"
    kind: ActivityViewState.Starred
    title: t.starred.title
    emptyText: t.starred.empty
    badgeColor: Theme.style.starredMark
    badgeIcon: "selected_bookmark_icon"
    showTopic: false
}
