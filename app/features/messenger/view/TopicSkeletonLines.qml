import QtQuick
import Tavrel

// Pulsing bars in place of a loading topic's name, sender and preview.
Column {
    id: root
    property real lineWidth: 160
    property bool running: visible

    spacing: 8
    Repeater {
        model: [0.55, 0.35, 0.7]
        Rectangle {
            required property real modelData
            width: root.lineWidth * modelData
            height: 10
            radius: 5
            color: Theme.style.divider
            SequentialAnimation on opacity {
                running: root.running
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 0.4; duration: 700; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 0.4; to: 1; duration: 700; easing.type: Easing.InOutQuad }
            }
        }
    }
}
