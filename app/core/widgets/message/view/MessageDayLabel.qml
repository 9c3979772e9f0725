import QtQuick
import Tavrel

// The day of the messages below it.
Text {
    textFormat: Text.PlainText
    objectName: "messageDayLabel"
    horizontalAlignment: Text.AlignHCenter
    font: Theme.type.labelSmall
    color: Theme.textColors.primary
}
