import QtQuick
import Tavrel

// A linear progress bar; `value` between 0 and 1, or below 0 for a running bar.
Item {
    id: root
    property real value: -1
    property color color: Theme.style.progress
    property color trackColor: Theme.style.progressTrack
    readonly property bool indeterminate: value < 0

    implicitWidth: 200
    implicitHeight: 4
    clip: true
    Accessible.role: Accessible.ProgressBar

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.trackColor
    }
    Rectangle {
        id: bar
        height: parent.height
        radius: height / 2
        color: root.color
        width: root.indeterminate ? parent.width * 0.35 : parent.width * Math.max(0, Math.min(1, root.value))
        x: root.indeterminate ? travel : 0
        property real travel: 0
        SequentialAnimation on travel {
            running: root.indeterminate && root.visible
            loops: Animation.Infinite
            NumberAnimation { from: -bar.width; to: root.width; duration: 1400; easing.type: Easing.InOutQuad }
        }
    }
    // The stop mark at the end of a determinate bar.
    Rectangle {
        visible: !root.indeterminate && root.value < 1
        readonly property real r: Math.min(Theme.style.progressStopIndicatorRadius, root.height / 2)
        width: 2 * r
        height: 2 * r
        radius: r
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        color: root.color
    }
}
