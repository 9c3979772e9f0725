import QtQuick
import Tavrel

// The "/reactions" page, also shown in the messenger's right pane; its list holder lives as long as it does.
ReactionsView {
    objectName: "reactionsPage"
    screenName: "Reactions"
}
