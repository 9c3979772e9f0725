import QtQuick
import Tavrel

// The title of a direct, group or self chat: a loading row until the other
// user or the group is known, then the avatar, the name and the second line.
Item {
    id: root
    objectName: "chatTitle"
    property ChatViewState viewState: null
    property bool narrow: false
    property real windowWidth: 0
    readonly property int kind: viewState ? viewState.titleKind : ChatViewState.Loading
    signal tapped()
    // A direct chat's title is a Tab stop: Enter or Space opens the chat's info as a tap does.
    activeFocusOnTab: kind === ChatViewState.Direct
    Keys.onPressed: event => {
        if (kind !== ChatViewState.Direct) return
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
        event.accepted = true
        if (!event.isAutoRepeat) root.tapped()
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 12

        Item {
            id: avatarSlot
            visible: root.kind === ChatViewState.Group || !root.narrow
            width: visible ? 40 : 0
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            UserAvatar {
                anchors.fill: parent
                size: 40
                avatarUrl: root.kind === ChatViewState.Direct ? root.viewState.avatarUrl : ""
                fallbackIcon: root.kind === ChatViewState.Group ? "group" : "account_circle"
            }
        }

        Column {
            id: texts
            objectName: "chatTitleTexts"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - avatarSlot.width - (avatarSlot.visible ? parent.spacing : 0)
            spacing: 2

            // Loading: a placeholder bar where the name goes.
            Rectangle {
                objectName: "chatTitleLoading"
                visible: root.kind === ChatViewState.Loading
                width: 140
                height: root.narrow ? 14 : 16
                radius: 4
                color: Theme.scheme.surfaceContainerHighest
            }
            Text {
                id: name
                objectName: "chatTitleName"
                visible: root.kind !== ChatViewState.Loading
                width: root.kind === ChatViewState.Group ? Math.min(parent.width, root.windowWidth * 0.55) : parent.width
                text: root.viewState ? root.viewState.titleName : ""
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: root.narrow ? 14 : 16
                font.weight: Theme.type.labelLarge.weight
                color: Theme.textColors.primary
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "chatTitleSubtitle"
                width: parent.width
                visible: text !== ""
                // The loading row shows "Online" under its placeholder.
                text: root.kind === ChatViewState.Loading ? t.online : (root.viewState ? root.viewState.titleSubtitle : "")
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.textColors.secondary
                elide: Text.ElideRight
                opacity: root.kind === ChatViewState.Loading ? 0.5 : 1
            }
        }
    }

    // The direct title opens the chat's info; the group and loading titles have no tap.
    MouseArea {
        objectName: "chatTitleTapArea"
        anchors.fill: parent
        enabled: root.kind === ChatViewState.Direct
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }
    // Inside the title: it fills the bar, which clips.
    FocusRing {
        objectName: "chatTitleFocusRing"
        anchors.margins: 0
        shown: root.activeFocus
    }
}
