import QtQuick
import QtQuick.Window
import Tavrel

// In place of the composer in select mode: forward, reply, delete and cancel.
// With nothing selected the first three are disabled; cancel always works.
Item {
    id: root
    objectName: "messagesSelectFooter"
    property int count: 0
    signal forward()
    signal reply()
    signal deleteMessages()

    readonly property bool wide: ScreenSize.currentSize(Window.width > 0 ? Window.width : width) < 3
    implicitHeight: 1 + 12 + buttons.height + 40

    AppDivider { width: parent.width }
    Row {
        id: buttons
        x: 12
        y: 13
        spacing: 12
        FilledButton {
            objectName: "footerForward"
            enabled: root.count > 0
            iconName: "forward_icon"
            text: t.selectMode.forward(String(root.count))
            onClicked: root.forward()
        }
        FilledButton {
            objectName: "footerReply"
            enabled: root.count > 0
            iconName: "reply_icon"
            text: t.selectMode.reply(String(root.count))
            onClicked: root.reply()
        }
        FilledButton {
            objectName: "footerDelete"
            visible: root.wide
            enabled: root.count > 0
            iconName: "delete_icon"
            background: Theme.scheme.error
            foreground: Theme.scheme.onError
            text: t.selectMode.deleteMessages
            onClicked: root.deleteMessages()
        }
    }
    OutlinedButton {
        objectName: "footerCancel"
        visible: root.wide
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 13
        iconName: "cancel"
        text: t.selectMode.cancel
        onClicked: if (Holders.messagesSelectCubit) Holders.messagesSelectCubit.clearForwardMessages()
    }
    Rectangle {
        id: deleteIcon
        objectName: "footerDeleteIcon"
        visible: !root.wide
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 13
        width: 40
        height: 40
        radius: 20
        color: root.count > 0 ? Theme.scheme.error : Theme.style.disabledContainer
        Accessible.role: Accessible.Button
        Accessible.name: t.selectMode.deleteMessages
        Accessible.focusable: activeFocusOnTab
        Accessible.onPressAction: if (root.count > 0) root.deleteMessages()
        activeFocusOnTab: visible && root.count > 0
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (!event.isAutoRepeat && root.count > 0)
                root.deleteMessages()
        }
        FocusRing {
            objectName: "footerDeleteIconFocusRing"
            radius: deleteIcon.radius + 3
            shown: deleteIcon.activeFocus
        }
        SvgIcon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: "delete_icon"
            color: root.count > 0 ? Theme.scheme.onError : Theme.style.disabledContent
        }
        MouseArea {
            anchors.fill: parent
            enabled: root.count > 0
            cursorShape: Qt.PointingHandCursor
            onClicked: root.deleteMessages()
        }
    }
}
