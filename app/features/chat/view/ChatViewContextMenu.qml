import QtQuick
import Tavrel

// The entries of a direct or group chat's more menu.
Column {
    id: root
    objectName: "chatViewContextMenu"
    signal addToFolder()
    signal readAll()

    width: 270

    ChatContextMenuAction {
        objectName: "menuAddToFolder"
        iconName: "folder"
        label: t.folders.addToFolder
        onTapped: root.addToFolder()
    }
    ChatContextMenuAction {
        objectName: "menuReadAll"
        iconName: "read_receipt"
        label: t.readAllMessages
        onTapped: root.readAll()
    }
}
