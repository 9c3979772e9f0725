import QtQuick
import QtQuick.Controls
import Tavrel

// The menu of a direct or group chat's more button.
Popup {
    id: root
    objectName: "chatViewContextMenu"
    signal addToFolder()
    signal readAll()

    function popupAt(scenePosition) {
        const p = parent ? parent.mapFromItem(null, scenePosition.x, scenePosition.y) : scenePosition
        x = p.x
        y = p.y
        open()
    }

    padding: 6
    width: 260
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 12
        color: Theme.scheme.surface
        border.color: Theme.style.divider
    }

    contentItem: Column {
        spacing: 0
        // TODO: ChatContextMenuAction rows once the conversation bars exist.
        ConversationMenuRow {
            objectName: "menuAddToFolder"
            width: parent.width
            iconName: "folder"
            label: t.folders.addToFolder
            onTapped: root.addToFolder()
        }
        ConversationMenuRow {
            objectName: "menuReadAll"
            width: parent.width
            iconName: "read_receipt"
            label: t.readAllMessages
            onTapped: root.readAll()
        }
    }
}
