import QtQuick
import Tavrel

// The keyboard focus mark: a ring in the primary colour (its tone that reads on
// every surface) just outside its parent, or just inside where the window's edge
// or a clipping area would cut it.
Rectangle {
    property bool shown: false
    // How far outside its parent the ring lies (less than 0: inside).
    property real reach: 3
    property bool outside: true
    onShownChanged: if (shown) outside = Accessibility.roomAround(parent, reach)
    anchors.fill: parent
    anchors.margins: outside ? -reach : Math.max(0, -reach)
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: Theme.style.primaryText
    visible: shown
    Accessible.ignored: true
}
