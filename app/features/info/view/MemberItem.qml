import QtQuick
import QtQuick.Controls
import Tavrel

// One channel member: avatar, name and presence on a card-coloured row.
ItemDelegate {
    id: root
    property string fullName: ""
    property string avatarUrl: ""
    property string presenceText: ""

    implicitHeight: Math.max(65, content.implicitHeight + 16)
    padding: 0
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    // A Tab stop: Space, Enter and Return open the member.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) root.clicked() }
    Accessible.name: fullName

    background: Rectangle {
        radius: 8
        color: Theme.cardColors.background
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: root.pressed ? Theme.style.pressedOverlay
                 : root.hovered ? Theme.style.hoverOverlay : "transparent"
        }
        // Inside the row: the list clips at its edges.
        FocusRing {
            objectName: "memberFocusRing"
            anchors.margins: 0
            radius: 8
            shown: root.visualFocus
        }
    }
    contentItem: Row {
        id: content
        spacing: 12
        UserAvatar {
            id: avatar
            anchors.verticalCenter: parent.verticalCenter
            avatarUrl: root.avatarUrl
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: root.availableWidth - avatar.width - 12
            spacing: 2
            Text {
                width: parent.width
                text: root.fullName
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.textColors.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                visible: text !== ""
                text: root.presenceText
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                color: Theme.textColors.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    ClickCursor {}
}
