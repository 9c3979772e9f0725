import QtQuick
import Tavrel

// The partner's avatar, name and presence line; nothing without a partner.
Row {
    id: root
    property PrivateInfoModel model
    visible: model !== null && model.hasUser
    spacing: 16

    UserAvatar {
        size: 64
        avatarUrl: root.model ? root.model.avatarUrl : ""
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 80
        spacing: 2
        Text {
            objectName: "privateInfoName"
            width: parent.width
            text: root.model ? root.model.fullName : ""
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Medium
            color: Theme.scheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
            elide: Text.ElideRight
        }
        Text {
            objectName: "privateInfoPresence"
            visible: root.model !== null && root.model.hasPresence
            width: parent.width
            text: root.model ? root.model.presenceText : ""
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            color: Theme.textColors.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
