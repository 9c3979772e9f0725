import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// "Delete folder?": asks before the folder goes; both buttons wait while it is deleted.
AppDialog {
    id: root
    objectName: "deleteFolderDialog"
    required property FolderDialogState dialogState
    signal answered(bool accepted)

    title: t.folders.deleteFolderTitle
    width: parent ? Math.min(420, parent.width - 32) : 420

    onAboutToShow: parent = T.Overlay.overlay
    onClosed: {
        dialogState.dismiss()
        answered(false)
    }

    Connections {
        target: root.dialogState
        function onCloseRequested() { root.close() }
        function onErrorOccurred(message) { SnackBars.showError(root.contentItem, message) }
    }

    // In a layout: the question wraps when the layout polishes, not while the dialog sizes itself.
    ColumnLayout {
        width: parent.width
        Text {
            objectName: "deleteFolderQuestion"
            Layout.fillWidth: true
            text: t.folders.deleteFolderQuestion + " \"" + root.dialogState.folderTitle + "\"?"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyLarge
            color: Theme.textColors.primary
        }
    }

    actions: [
        TextButton {
            objectName: "cancelButton"
            text: t.folders.cancel
            enabled: !root.dialogState.isSaving
            onClicked: root.close()
        },
        FilledButton {
            objectName: "deleteButton"
            text: t.folders.deleteFolder
            enabled: root.dialogState.canSubmit || root.dialogState.isSaving
            pending: root.dialogState.isSaving
            pendingSize: 18
            onClicked: root.dialogState.submit()
        }
    ]
}
