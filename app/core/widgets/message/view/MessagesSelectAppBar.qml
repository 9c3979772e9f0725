import QtQuick
import Tavrel

// The app bar of a conversation while messages are being selected.
AppBar {
    id: root
    objectName: "messagesSelectAppBar"
    property int count: 0
    title: t.selectMode.selected(String(count))
    actions: [
        TextButton {
            objectName: "selectAppBarCancel"
            text: t.selectMode.cancel
            iconName: "cancel"
            onClicked: if (Holders.messagesSelectCubit) Holders.messagesSelectCubit.clearForwardMessages()
        }
    ]
}
