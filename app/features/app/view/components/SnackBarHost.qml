import QtQuick
import Tavrel

// Shows snack bars at the bottom of the area it fills, one at a time, each for
// four seconds. Put one in the root view; SnackBars finds it by window.
Item {
    id: root
    property int duration: 4000

    function show(text, color) {
        showFor(text, color, root.duration)
    }
    function showFor(text, color, duration) {
        showAbove(text, color, duration, 0)
    }
    // `lift` above the foot: over what sits there (a composer), not on it.
    function showAbove(text, color, duration, lift) {
        bar.lift = lift
        bar.text = text
        bar.fill = color
        bar.shown = true
        Accessibility.announce(text)
        timer.interval = duration > 0 ? duration : root.duration
        timer.restart()
    }
    function dismiss() {
        bar.shown = false
        timer.stop()
    }

    Component.onCompleted: SnackBars.addHost(root)
    Component.onDestruction: SnackBars.removeHost(root)

    Timer {
        id: timer
        onTriggered: bar.shown = false
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        property string text: ""
        property color fill: "#F44336"
        property bool shown: false
        property real lift: 0

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: lift + (shown ? 16 : 0)
        width: Math.min(parent.width - 32, Math.max(240, label.implicitWidth + 32))
        height: label.implicitHeight + 28
        radius: 4
        color: fill
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            z: -1
            radius: parent.radius
            color: "#000000"
            opacity: 0.2
        }
        Text {
            id: label
            objectName: "snackBarText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: bar.text
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.scheme.onInverseSurface
            wrapMode: Text.Wrap
        }
        TapHandler {
            onTapped: root.dismiss()
        }
    }
}
