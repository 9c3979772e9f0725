import QtQuick
import QtQuick.Shapes
import Tavrel

// A spinning arc; `value` between 0 and 1 draws a determinate ring instead.
Item {
    id: root
    property color color: Theme.style.progress
    property color trackColor: "transparent"
    property real strokeWidth: 4
    property real value: -1
    readonly property bool indeterminate: value < 0

    implicitWidth: 36
    implicitHeight: 36
    Accessible.role: Accessible.ProgressBar

    Shape {
        id: ring
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        readonly property real radius: (Math.min(width, height) - root.strokeWidth) / 2
        property real runningSweep: 270
        readonly property real sweep: root.indeterminate ? runningSweep : 360 * Math.max(0, Math.min(1, root.value))

        ShapePath {
            strokeColor: root.trackColor
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.radius; radiusY: ring.radius
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.radius; radiusY: ring.radius
                startAngle: -90; sweepAngle: ring.sweep
            }
        }

        RotationAnimator on rotation {
            running: root.indeterminate && root.visible
            from: 0; to: 360
            duration: 1200
            loops: Animation.Infinite
        }
        SequentialAnimation on runningSweep {
            running: root.indeterminate && root.visible
            loops: Animation.Infinite
            NumberAnimation { from: 40; to: 270; duration: 700; easing.type: Easing.InOutCubic }
            NumberAnimation { from: 270; to: 40; duration: 700; easing.type: Easing.InOutCubic }
        }
    }
}
