import QtQuick
import Tavrel

// An emoji drawn from its hexadecimal code points ("1f600", "1f468-200d-1f469").
Text {
    id: root
    property string emojiCode
    // Read out by screen readers when set; else the emoji is decoration.
    property string emojiName: ""
    property real size: 17
    objectName: "unicodeEmoji"
    text: MessageViews.emojiText(emojiCode)
    textFormat: Text.PlainText
    font.pixelSize: size * 0.8235294117647058
    lineHeightMode: Text.FixedHeight
    lineHeight: font.pixelSize * 1.2
    verticalAlignment: Text.AlignVCenter
    color: Theme.textColors.primary
    Accessible.role: Accessible.Graphic
    Accessible.name: emojiName
    Accessible.ignored: emojiName === ""
}
