import QtQuick
import Tavrel

// One named colour of the gallery.
Column {
    property string name: ""
    property color swatch: "transparent"
    width: 92
    spacing: 4
    Rectangle {
        width: 92
        height: 36
        radius: 8
        color: parent.swatch
        border.width: 1
        border.color: Theme.style.divider
    }
    Text {
        width: 92
        text: parent.name
        textFormat: Text.PlainText
        font: Theme.type.labelSmall
        color: Theme.textColors.secondary
        elide: Text.ElideRight
    }
}
