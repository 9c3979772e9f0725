import QtQuick
import Tavrel

// The signed-in user's avatar, name and role; a tap toggles the profile panel.
Item {
    id: root
    property var profile
    signal tapped()
    // Without a name and role only the avatar: the focus ring stays round around it.
    readonly property real textWidth: Math.max(nameText.implicitWidth, roleText.implicitWidth)
    implicitWidth: textWidth > 0 ? 52 + textWidth : 40
    implicitHeight: 40
    Accessible.role: Accessible.Button
    Accessible.name: nameText.text !== "" ? nameText.text : t.profileView.title
    Accessible.onPressAction: tapped()
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            root.tapped()
        }
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        UserAvatar {
            size: 40
            avatarUrl: root.profile ? root.profile.avatarUrl : ""
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, root.width - 52)
            Text {
                id: nameText
                objectName: "profileName"
                width: parent.width
                text: root.profile ? root.profile.fullName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.type.labelLarge.family
                font.weight: Theme.type.labelLarge.weight
                font.pixelSize: 16
                color: Theme.scheme.onSurface
            }
            Text {
                id: roleText
                objectName: "profileRole"
                width: parent.width
                text: root.profile ? root.profile.roleLabel : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.type.labelSmall.family
                font.pixelSize: Theme.type.labelSmall.pixelSize
                font.weight: Font.Normal
                color: Theme.textColors.secondary
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    FocusRing {
        radius: Math.min(23, height / 2 + 3)
        shown: root.activeFocus
    }
}
