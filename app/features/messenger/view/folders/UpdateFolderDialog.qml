import QtQuick
import Tavrel

// "Edit folder": a folder's name and colour, which need not be one of the palette's.
FolderFormDialog {
    objectName: "updateFolderDialog"
    heading: t.folders.editFolder
    submitText: t.folders.save
}
