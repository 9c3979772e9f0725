import QtQuick
import Tavrel

// The conversation's own red snack bar for a failed upload: the file name over
// the server's message. `closed` fires when it has gone.
Rectangle {
    id: root
    objectName: "uploadErrorSnackBar"
    property int duration: 4000
    property string fileName: ""
    property string message: ""
    property bool shown: false
    signal closed()

    function show(name, text) {
        fileName = name
        message = text
        shown = true
        timer.restart()
    }

    width: Math.min(parent ? parent.width - 32 : 400, Math.max(280, column.implicitWidth + 32))
    height: column.implicitHeight + 28
    radius: 4
    color: "#F44336"
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: fileName + ". " + message
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Timer {
        id: timer
        interval: root.duration
        onTriggered: {
            root.shown = false
            root.closed()
        }
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            width: parent.width
            text: root.fileName
            textFormat: Text.PlainText
            color: "#FFFFFF"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: 600
            elide: Text.ElideMiddle
        }
        Text {
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            color: "#FFFFFF"
            font: Theme.type.bodyMedium
            wrapMode: Text.Wrap
        }
    }
}
