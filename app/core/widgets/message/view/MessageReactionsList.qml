import QtQuick
import Tavrel

// The reactions of a message as chips that wrap; a tap takes back the own
// reaction or adds one.
Flow {
    id: root
    objectName: "messageReactionsList"
    // {emojiName, emojiCode, count, mine, spokenName} each.
    property var reactions: []
    property real maxWidth: 300
    signal chipTapped(string emojiName, bool mine)

    // The chips in one line; a flow's own implicit width follows the width it is given.
    readonly property real lineWidth: {
        let sum = 0
        for (let i = 0; i < chips.count; ++i) {
            const cell = chips.itemAt(i)
            if (cell)
                sum += cell.width
        }
        return sum
    }
    width: Math.min(maxWidth, lineWidth)
    topPadding: 4
    spacing: 0

    Repeater {
        id: chips
        model: root.reactions
        delegate: Item {
            id: cell
            required property var modelData
            width: chip.width + 6
            height: chip.height + 4
            Rectangle {
                id: chip
                objectName: "reactionChip_" + cell.modelData.emojiName
                readonly property bool mine: cell.modelData.mine
                width: content.implicitWidth + 16
                height: 28
                radius: 16
                border.width: 2
                border.color: mine ? Theme.scheme.primary : Theme.scheme.outlineVariant
                color: mine ? Theme.scheme.primaryContainer : "transparent"
                Behavior on color { ColorAnimation { duration: 300 } }
                Behavior on border.color { ColorAnimation { duration: 300 } }
                Accessible.role: Accessible.Button
                Accessible.name: cell.modelData.spokenName || ""
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 4
                    UnicodeEmojiWidget {
                        anchors.verticalCenter: parent.verticalCenter
                        emojiCode: cell.modelData.emojiCode
                        size: 16
                    }
                    Text {
                        objectName: "reactionCount"
                        visible: cell.modelData.count > 1
                        anchors.verticalCenter: parent.verticalCenter
                        text: cell.modelData.count
                        textFormat: Text.PlainText
                        font.family: Theme.type.bodySmall.family
                        font.pixelSize: 12
                        font.weight: chip.mine ? Font.DemiBold : Font.Normal
                        color: Theme.textColors.primary
                    }
                }
                TapHandler { onTapped: root.chipTapped(cell.modelData.emojiName, chip.mine) }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
