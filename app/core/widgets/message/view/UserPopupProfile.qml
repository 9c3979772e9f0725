import QtQuick
import Tavrel

// A mentioned user in a popup: avatar, name, e-mail and "Open chat".
Column {
    id: root
    objectName: "userPopupProfile"
    property alias dataUserId: profile.dataUserId
    signal closeRequested()
    readonly property alias profile: profile
    spacing: 0

    UserPopupProfileState { id: profile }

    Item {
        width: root.width
        height: avatar.height
        UserAvatar {
            id: avatar
            size: 48
            avatarUrl: profile.avatarUrl
            fallbackIcon: "person"
            opacity: profile.loading ? 0.4 : 1
        }
    }
    Item { width: 1; height: 6 }
    SelectableText {
        objectName: "popupName"
        width: root.width
        text: profile.loading ? "" : profile.fullName
        font.family: Theme.type.bodyMedium.family
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: Theme.scheme.onSurface
        wrapMode: Text.Wrap
        Rectangle {  // loading skeleton
            visible: profile.loading
            width: 120
            height: 14
            radius: 2
            color: Theme.scheme.surfaceContainerHighest
        }
    }
    Item { width: 1; height: 2 }
    SelectableText {
        objectName: "popupEmail"
        width: root.width
        text: profile.loading ? "" : profile.email
        font: Theme.type.bodySmall
        color: Theme.scheme.onSurfaceVariant
        wrapMode: Text.WrapAnywhere
        Rectangle {
            visible: profile.loading
            width: 150
            height: 10
            radius: 2
            color: Theme.scheme.surfaceContainerHighest
        }
    }
    Item { width: 1; height: 12 }
    Rectangle {
        id: openChat
        objectName: "popupOpenChat"
        width: root.width
        height: openRow.implicitHeight + 8
        radius: 6
        color: Theme.scheme.surface
        border.width: 1
        border.color: Theme.scheme.outlineVariant
        opacity: profile.loading ? 0.5 : 1
        Accessible.role: Accessible.Button
        Accessible.name: t.messageBody.openChat
        Row {
            id: openRow
            anchors.centerIn: parent
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: t.messageBody.openChat
                font.family: Theme.type.labelLarge.family
                font.pixelSize: Theme.type.labelLarge.pixelSize
                font.weight: Font.Medium
                color: Theme.style.primaryText
            }
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: "chat_bubble"
                color: Theme.scheme.primary
            }
        }
        TapHandler {
            enabled: !profile.loading
            onTapped: {
                // The card leaves its window when it closes: the width is read first.
                const width = root.Window.window ? root.Window.window.width : 0
                root.closeRequested()
                profile.openChat(root, width)
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
