import QtQuick
import Tavrel

// The body of a call message: "Call" and the meeting's name.
Column {
    id: root
    objectName: "messageCallBody"
    property string callName
    Item { width: 1; height: 12 }
    Row {
        spacing: 12
        Text {
            text: t.messageBody.call
            font.family: Theme.type.labelMedium.family
            font.weight: Theme.type.labelMedium.weight
            font.pixelSize: 14
            font.letterSpacing: 0
            color: "#26C038"
        }
        Text {
            text: root.callName
            textFormat: Text.PlainText
            font.family: Theme.type.bodyMedium.family
            font.weight: Theme.type.bodyMedium.weight
            font.pixelSize: 14
            font.letterSpacing: 0
            color: Theme.textColors.primary
        }
    }
}
