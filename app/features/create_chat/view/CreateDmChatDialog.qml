import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// "New chat": a tap on a person opens the direct chat with them.
AppDialog {
    id: root
    objectName: "createDmChatDialog"
    required property CreatePeopleChatDialogState dialogState
    signal answered(bool accepted)

    title: t.directMessage.createDialog.title
    width: parent ? Math.min(500, parent.width - 32) : 500
    height: parent ? Math.min(560, parent.height - 32) : 560
    padding: 24
    topPadding: 16

    onAboutToShow: parent = T.Overlay.overlay
    firstFocus: search
    onClosed: {
        dialogState.dismiss()
        answered(false)
    }
    Connections {
        target: root.dialogState
        function onCloseRequested() { root.close() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        PeopleSearchField {
            id: search
            objectName: "dmSearch"
            Layout.fillWidth: true
            hint: t.directMessage.createDialog.searchUsers
            onTextChanged: root.dialogState.picker.searchText = text
        }
        UserPickerList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            objectPrefix: "dm"
            picker: root.dialogState.picker
            emptyText: t.directMessage.createDialog.noUsersFound
            retryText: t.directMessage.createDialog.retry
            // The chat opened takes the keys on its composer.
            onChosen: (userId) => {
                root.handOverKeys()
                root.dialogState.openWith(userId)
            }
        }
    }

    actions: [
        TextButton {
            objectName: "dmCancel"
            text: t.directMessage.createDialog.cancel
            onClicked: root.close()
        }
    ]
}
