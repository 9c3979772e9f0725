import QtQuick
import Tavrel

// The folder strip at the left of wide windows: one entry per folder (the
// "All" folder first), then the new-folder button. The handlers get the
// folder's index or uuid.
Item {
    id: root
    // Rows of a FolderListModel (MessengerFolders.model).
    property var folders: null
    property int selectedFolderIndex: 0
    signal selectFolder(int index)
    signal createFolder()
    signal editFolder(string uuid)
    signal orderPinning(int index)
    signal deleteFolder(string uuid)

    implicitWidth: 60 + 2 * 16
    implicitHeight: column.implicitHeight + column.y

    Column {
        id: column
        x: 16
        // In line with the top row of the chat-list pane.
        y: 20
        width: 60

        ListView {
            id: list
            objectName: "folderRailList"
            width: parent.width
            height: Math.min(contentHeight, Math.max(0, root.height - column.y - addSpace.height - addButton.height))
            spacing: 28
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            model: root.folders
            delegate: FolderItem {
                required property int index
                required property var model
                readonly property bool isAll: model.isAll
                objectName: "folderItem_" + index
                width: ListView.view.width
                wide: true
                readonly property color shownColor: isAll ? Theme.scheme.primary : model.folderColor
                title: index === 0 ? t.folders.all : (model.title ?? "")
                folderColor: isAll ? Theme.style.primaryText : model.folderColor
                unreadCount: model.unreadCount
                isSelected: index === root.selectedFolderIndex
                iconName: index === 0 ? "all_chats" : (isSelected ? "folder_open" : "folder")
                iconColor: isSelected ? shownColor : Theme.iconColors.primary
                editable: !isAll
                deletable: !isAll
                onClicked: root.selectFolder(index)
                onEditRequested: root.editFolder(model.uuid)
                onOrderPinningRequested: root.orderPinning(index)
                onDeleteRequested: root.deleteFolder(model.uuid)
            }
        }
        Item {
            id: addSpace
            width: 1
            height: 28
        }
        IconButton {
            id: addButton
            objectName: "createFolderButton"
            anchors.horizontalCenter: parent.horizontalCenter
            iconName: "add"
            iconColor: Theme.iconColors.primary
            toolTip: t.folders.newFolder
            onClicked: root.createFolder()
        }
    }
}
