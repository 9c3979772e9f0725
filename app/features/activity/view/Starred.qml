import QtQuick
import Tavrel

// The "/starred" page, also shown in the messenger's right pane; its list holder lives as long as it does.
StarredView {
    objectName: "starredPage"
    screenName: "Starred"
}
