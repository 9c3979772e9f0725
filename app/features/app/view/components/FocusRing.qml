import QtQuick
import Tavrel

// The keyboard focus mark: a ring in the primary colour (its tone that reads on
// every surface) just outside its parent.
Rectangle {
    property bool shown: false
    anchors.fill: parent
    anchors.margins: -3
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: Theme.style.primaryText
    visible: shown
    Accessible.ignored: true
}
