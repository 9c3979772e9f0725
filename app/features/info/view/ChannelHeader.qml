import QtQuick
import Tavrel

// The channel's groups avatar, its title and its member count.
Row {
    id: root
    property string title: ""
    property int memberCount: 0
    // The panel cuts the title to one line; the narrow page wraps it.
    property bool singleLine: true
    spacing: 16

    UserAvatar {
        size: 64
        fallbackIcon: "group"
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 80
        spacing: 2
        Text {
            objectName: "channelInfoTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Medium
            color: Theme.scheme.onSurface
            elide: root.singleLine ? Text.ElideRight : Text.ElideNone
            maximumLineCount: root.singleLine ? 1 : 100
            wrapMode: root.singleLine ? Text.NoWrap : Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "channelInfoCount"
            width: parent.width
            text: t.info.membersCount(root.memberCount)
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            color: Theme.textColors.secondary
            elide: Text.ElideRight
        }
    }
}
