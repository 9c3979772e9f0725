import QtQuick
import QtQuick.Controls
import Tavrel

// Content wider than the message scrolls sideways: by a horizontal wheel or a
// touchpad, by Shift with the wheel, and by its scroll bar, shown below the content
// while it is wider. Other wheel turns go on to the list.
Item {
    id: area
    objectName: "sidewaysScrollArea"
    default property alias content: flick.flickableData
    property real contentWidth: 0
    property real contentHeight: 0
    readonly property bool wide: contentWidth > width + 0.5
    readonly property alias contentX: flick.contentX
    readonly property alias scrollBar: bar
    implicitHeight: contentHeight + (wide ? bar.height : 0)

    // Moves the content by `pixels` (positive: towards its end), within its bounds.
    function scrollBy(pixels) {
        const most = Math.max(0, flick.contentWidth - flick.width)
        flick.contentX = Math.max(0, Math.min(most, flick.contentX + pixels))
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: area.contentWidth
        contentHeight: area.contentHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: area.wide
        clip: true
        ScrollBar.horizontal: ScrollBar {
            id: bar
            objectName: "sidewaysScrollBar"
            policy: area.wide ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            visible: area.wide
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            const shifted = (wheel.modifiers & Qt.ShiftModifier) !== 0
            const pixels = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : shifted ? wheel.pixelDelta.y : 0
            const angle = wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : shifted ? wheel.angleDelta.y : 0
            if (!area.wide || (pixels === 0 && angle === 0)) {
                wheel.accepted = false
                return
            }
            // A notch (120) moves about three characters' worth of a line.
            area.scrollBy(-(pixels !== 0 ? pixels : angle / 2))
            wheel.accepted = true
        }
    }
}
