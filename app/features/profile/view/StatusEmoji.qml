import QtQuick
import Tavrel

// The status emoji: the smile icon without a code, else the emoji at 20.
Item {
    id: root
    property string emojiName: ""
    property string emojiCode: ""
    readonly property bool hasCode: emojiCode.trim() !== ""

    implicitWidth: 20
    implicitHeight: 20

    SvgIcon {
        objectName: "statusSmileIcon"
        visible: !root.hasCode
        anchors.fill: parent
        name: "smile"
        color: Theme.iconColors.primary
    }
    UnicodeEmojiWidget {
        objectName: "statusEmoji"
        visible: root.hasCode
        anchors.centerIn: parent
        emojiName: root.emojiName.trim()
        emojiCode: root.emojiCode.trim()
        size: 20
    }
}
