import QtQuick
import Tavrel

// Why the installation failed, on a faint error fill with an error border.
Rectangle {
    id: root
    property string text: ""

    implicitWidth: 320
    implicitHeight: label.implicitHeight + 24
    radius: 8
    color: Qt.rgba(Theme.scheme.error.r, Theme.scheme.error.g, Theme.scheme.error.b, 0.1)
    border.width: 1
    border.color: Theme.scheme.error
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Text {
        id: label
        objectName: "updateErrorText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 12
        text: root.text
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.scheme.error
        wrapMode: Text.Wrap
    }
}
