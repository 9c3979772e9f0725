import QtQuick
import Tavrel

// One Unicode emoji drawn from its code at a fixed size (no text scaling).
Text {
    id: root
    property string emojiName: ""
    property string emojiCode: ""
    property real size: 20

    text: ViewSupport.emojiFromCode(emojiCode)
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.Graphic
    Accessible.name: emojiName
}
