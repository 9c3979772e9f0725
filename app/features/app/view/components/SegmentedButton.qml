import QtQuick
import QtQuick.Templates as T
import Tavrel

// A row of joined segments, one of them selected; `activated(index)` on a press.
Rectangle {
    id: root
    property var segments: []   // texts
    property int currentIndex: 0
    signal activated(int index)

    implicitWidth: row.implicitWidth + 2
    implicitHeight: 40
    radius: Theme.style.buttonRadius
    color: Theme.style.segmentedBackground
    border.width: 1
    border.color: Theme.style.outlinedBorder
    clip: true
    Accessible.role: Accessible.PageTabList

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 1
        Repeater {
            model: root.segments
            delegate: T.AbstractButton {
                id: segment
                required property int index
                required property string modelData
                readonly property bool selected: index === root.currentIndex
                height: row.height
                implicitWidth: Math.max(72, label.implicitWidth + 32)
                hoverEnabled: true
                checkable: true
                checked: selected
                text: modelData
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                // Enter and Return press it too, as Space does.
                Keys.onReturnPressed: event => { if (!event.isAutoRepeat) segment.clicked() }
                Keys.onEnterPressed: event => { if (!event.isAutoRepeat) segment.clicked() }
                onClicked: {
                    root.currentIndex = index
                    root.activated(index)
                }
                contentItem: Text {
                    id: label
                    text: segment.text
                    textFormat: Text.PlainText
                    font: Theme.type.labelLarge
                    color: segment.selected ? Theme.style.segmentedSelectedForeground : Theme.style.segmentedForeground
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.style.buttonRadius - 1
                    color: segment.selected ? Theme.style.segmentedSelectedBackground
                         : segment.hovered ? Theme.style.hoverOverlay : "transparent"
                    Behavior on color { ColorAnimation { duration: 120 } }
                    // Inside the segment: the row clips at its edges.
                    FocusRing {
                        objectName: "segmentFocusRing"
                        anchors.margins: 1
                        radius: parent.radius
                        shown: segment.visualFocus
                    }
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
