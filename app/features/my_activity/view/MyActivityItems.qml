import QtQuick
import Tavrel

// The my-activity page's body: the five entries in a scrolling list.
Flickable {
    id: root
    objectName: "myActivityItems"
    required property MyActivityState activity
    contentHeight: entries.implicitHeight + 40
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    MyActivityEntries {
        id: entries
        x: 12
        y: 20
        width: root.width - 24
        activity: root.activity
    }
}
