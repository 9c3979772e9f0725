import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// "New group chat": ticks several people; "Create" hands them on.
AppDialog {
    id: root
    objectName: "createGroupChatDialog"
    required property CreatePeopleChatDialogState dialogState
    signal answered(bool accepted)

    title: t.groupChat.createDialog.title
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
    // The chat opened takes the keys on its composer.
    function create() {
        if (root.dialogState.picker.selectedCount > 0)
            root.handOverKeys()
        root.dialogState.create()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        PeopleSearchField {
            id: search
            objectName: "groupSearch"
            Layout.fillWidth: true
            hint: t.groupChat.createDialog.searchUsers
            onTextChanged: root.dialogState.picker.searchText = text
            Keys.onReturnPressed: root.create()
            Keys.onEnterPressed: root.create()
        }
        UserPickerList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            objectPrefix: "group"
            picker: root.dialogState.picker
            emptyText: t.groupChat.createDialog.noUsersFound
            retryText: t.groupChat.createDialog.retry
        }
    }

    actions: [
        TextButton {
            objectName: "groupCancel"
            text: t.groupChat.createDialog.cancel
            onClicked: root.close()
        },
        ElevatedButton {
            objectName: "groupCreate"
            text: t.groupChat.createDialog.create
            enabled: root.dialogState.picker.selectedCount > 0
            onClicked: root.create()
        }
    ]
}
