import QtQuick
import Tavrel

// A video upload of a message: a 16:9 box at most 360 wide with a play button that
// opens the full-screen player.
Item {
    id: root
    objectName: "authorizedMedia"
    property string href
    property real maxWidth: 360
    implicitWidth: Math.min(360, maxWidth)
    implicitHeight: implicitWidth / (16 / 9)
    Accessible.role: Accessible.Button
    Accessible.name: t.messageBody.play

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "black"
    }
    Rectangle {
        anchors.centerIn: parent
        width: 52
        height: 52
        radius: 26
        color: Qt.rgba(0, 0, 0, 0.35)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.25)
        Canvas {  // a play triangle
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 2
            width: 20
            height: 22
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = "white"
                ctx.beginPath()
                ctx.moveTo(0, 0)
                ctx.lineTo(width, height / 2)
                ctx.lineTo(0, height)
                ctx.closePath()
                ctx.fill()
            }
        }
    }
    TapHandler {
        onTapped: if (typeof Router !== "undefined") Router.pushNamed("/video-full-screen", {}, { fileUrl: root.href })
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
