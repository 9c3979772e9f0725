import QtQuick
import Tavrel

// The "/mentions" page, also shown in the messenger's right pane; its list holder lives as long as it does.
MentionsView {
    objectName: "mentionsPage"
    screenName: "Mentions"
}
