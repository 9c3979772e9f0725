import QtQuick
import Tavrel

// A message in the error colours with an error icon; the message is plain text.
Rectangle {
    id: root
    property string message: ""

    implicitHeight: row.implicitHeight + 24
    radius: 8
    color: Qt.rgba(Theme.scheme.error.r, Theme.scheme.error.g, Theme.scheme.error.b, 0.1)
    border.width: 1
    border.color: Qt.rgba(Theme.scheme.error.r, Theme.scheme.error.g, Theme.scheme.error.b, 0.4)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Row {
        id: row
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8
        SvgIcon {
            id: icon
            width: 20
            height: 20
            name: "error"
            color: Theme.scheme.error
        }
        Text {
            width: row.width - icon.width - row.spacing
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.scheme.error
        }
    }
}
