import QtQuick
import QtQuick.Layouts
import Tavrel

// The bar at the bottom of the chat-list pane while a call runs: its title and
// the way back to the call. Its box is where the minimized call window docks:
// after each frame the box's rectangle in window coordinates is reported when it
// changed, and withdrawn once when the call ends.
Item {
    id: root
    property bool isCallActive: false
    property string meetLocationName: ""
    readonly property string title: meetLocationName !== ""
                                    ? t.activeCallPanel.callIn + " \"" + meetLocationName + "\""
                                    : t.activeCallPanel.activeCall
    property rect lastReported: Qt.rect(0, 0, 0, 0)
    property bool hasReported: false
    signal returnToCall()
    signal reportDockRect(rect dock)
    signal clearDockRect()

    objectName: "activeCallPanel"
    implicitHeight: isCallActive ? box.implicitHeight : 0
    visible: isCallActive

    function afterFrame() {
        if (root.isCallActive) {
            if (box.width <= 0 || box.height <= 0)
                return
            const origin = box.mapToItem(null, 0, 0)
            const r = Qt.rect(origin.x, origin.y, box.width, box.height)
            if (root.hasReported && r.x === root.lastReported.x && r.y === root.lastReported.y
                    && r.width === root.lastReported.width && r.height === root.lastReported.height)
                return
            root.lastReported = r
            root.hasReported = true
            root.reportDockRect(r)
        } else if (root.hasReported) {
            root.hasReported = false
            root.clearDockRect()
        }
    }

    // Only while a call runs: frameSwapped may come from the render thread, and each one
    // heard there is handed to this thread as an object of its own.
    Connections {
        target: root.isCallActive ? root.Window.window : null
        function onFrameSwapped() { root.afterFrame() }
    }
    onIsCallActiveChanged: if (!isCallActive) afterFrame()

    Rectangle {
        id: box
        objectName: "callDock"
        visible: root.isCallActive
        width: parent.width
        implicitHeight: content.implicitHeight + 20 + 16
        height: implicitHeight
        color: Theme.scheme.surface

        RowLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 20
            spacing: 8
            Text {
                objectName: "activeCallTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.type.labelMedium.family
                font.weight: Theme.type.labelMedium.weight
                font.pixelSize: 14
                color: "#4CAF50"
            }
            IconButton {
                objectName: "returnToCall"
                iconName: "join_call"
                toolTip: t.activeCallPanel.returnToCall
                iconColor: "#4CAF50"
                onClicked: root.returnToCall()
            }
        }
    }
}
