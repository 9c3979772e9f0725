import QtQuick
import Tavrel

// "New folder": name and colour of a folder to create.
FolderFormDialog {
    objectName: "createFolderDialog"
    heading: t.folders.newFolder
    submitText: t.folders.create
}
