import QtQuick
import Tavrel

// The 40 px window strip: drag to move, double-click to maximise or restore,
// and the window buttons at the right.
Item {
    id: root
    objectName: "desktopAppBar"
    height: 40
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.top: parent ? parent.top : undefined

    MouseArea {
        id: dragArea
        objectName: "windowDragArea"
        anchors.left: parent.left
        anchors.right: buttons.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        acceptedButtons: Qt.LeftButton

        property point pressPoint
        property bool dragging: false

        onPressed: mouse => { pressPoint = Qt.point(mouse.x, mouse.y); dragging = false }
        onPositionChanged: mouse => {
            if (dragging || !pressed) return
            // A small threshold keeps double-clicks from starting a move.
            if (Math.abs(mouse.x - pressPoint.x) + Math.abs(mouse.y - pressPoint.y) < 4) return
            dragging = true
            WindowFrame.startDrag(root.Window.window)
        }
        onDoubleClicked: WindowFrame.toggleMaximize(root.Window.window)
    }

    WindowButtons {
        id: buttons
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
}
