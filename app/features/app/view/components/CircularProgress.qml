import QtQuick
import Tavrel

// A spinning arc; `value` between 0 and 1 draws a determinate ring instead.
// Painted on a canvas: the shapes module's software path crashes when a
// shape animates while the scene is synced.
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

    Canvas {
        id: ring
        anchors.fill: parent
        antialiasing: true
        renderStrategy: Canvas.Cooperative
        property real runningSweep: 270
        readonly property real sweep: root.indeterminate ? runningSweep : 360 * Math.max(0, Math.min(1, root.value))

        onSweepChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Connections {
            target: root
            function onColorChanged() { ring.requestPaint() }
            function onTrackColorChanged() { ring.requestPaint() }
            function onStrokeWidthChanged() { ring.requestPaint() }
        }

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const radius = (Math.min(width, height) - root.strokeWidth) / 2
            if (radius <= 0)
                return
            ctx.lineWidth = root.strokeWidth
            if (root.trackColor.a > 0) {
                ctx.strokeStyle = root.trackColor
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, radius, 0, 2 * Math.PI)
                ctx.stroke()
            }
            if (sweep <= 0)
                return
            ctx.strokeStyle = root.color
            ctx.lineCap = "round"
            ctx.beginPath()
            const start = -Math.PI / 2
            ctx.arc(width / 2, height / 2, radius, start, start + sweep * Math.PI / 180)
            ctx.stroke()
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
