import QtQuick
import Tavrel

// The reactions of a message as chips that wrap; a tap takes back the own
// reaction or adds one.
Flow {
    id: root
    objectName: "messageReactionsList"
    // {emojiName, emojiCode, count, mine, spokenName} each; an emoji the organization
    // added has emojiImage (an AuthorizedImages address), or emojiText while its picture is unknown.
    property var reactions: []
    property real maxWidth: 300
    // The chips are Tab stops (the row the keyboard walk is on).
    property bool tabStop: false
    signal chipTapped(string emojiName, bool mine)

    // The chips are made again as the reactions change (the own tap, then the server's
    // event, each a change of its own): a chip that held the keys hands them to that
    // emoji's new chip.
    property string _keyedName: ""
    function _refocus() {
        const name = _keyedName
        _keyedName = ""
        for (let i = 0; i < chips.count; ++i) {
            const cell = chips.itemAt(i)
            if (cell && cell.modelData.emojiName === name && tabStop) {
                cell.takeKeys()
                return
            }
        }
    }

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
        onItemRemoved: (index, item) => {
            if (!item.hasKeys)
                return
            root._keyedName = item.modelData.emojiName
            Qt.callLater(root._refocus)
        }
        delegate: Item {
            id: cell
            required property var modelData
            width: chip.width + 6
            height: chip.height + 4
            readonly property bool hasKeys: chip.activeFocus
            function takeKeys() { chip.forceActiveFocus(Qt.TabFocusReason) }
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
                Accessible.focusable: activeFocusOnTab
                Accessible.onPressAction: root.chipTapped(cell.modelData.emojiName, chip.mine)
                activeFocusOnTab: root.tabStop
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return
                    event.accepted = true
                    if (event.isAutoRepeat)
                        return
                    root.chipTapped(cell.modelData.emojiName, chip.mine)
                }
                FocusRing {
                    objectName: "reactionChipFocusRing"
                    radius: chip.radius + 3
                    shown: chip.activeFocus
                }
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 4
                    UnicodeEmojiWidget {
                        visible: !cell.modelData.emojiImage && !cell.modelData.emojiText
                        anchors.verticalCenter: parent.verticalCenter
                        emojiCode: visible ? cell.modelData.emojiCode : ""
                        size: 16
                    }
                    Image {
                        objectName: "reactionImage"
                        visible: !!cell.modelData.emojiImage
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        sourceSize: Qt.size(36, 36)
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        source: cell.modelData.emojiImage ? AuthorizedImages.url(cell.modelData.emojiImage) : ""
                    }
                    Text {
                        objectName: "reactionEmojiText"
                        visible: !!cell.modelData.emojiText
                        anchors.verticalCenter: parent.verticalCenter
                        text: cell.modelData.emojiText || ""
                        textFormat: Text.PlainText
                        font.family: Theme.type.bodySmall.family
                        font.pixelSize: 12
                        color: Theme.textColors.primary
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
