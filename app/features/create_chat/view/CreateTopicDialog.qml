import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// "New topic": its name; "Create" closes and opens the channel on it.
AppDialog {
    id: root
    objectName: "createTopicDialog"
    required property CreateTopicDialogState dialogState
    signal answered(bool accepted)

    title: t.topic.title
    width: parent ? Math.min(500, parent.width - 32) : 500
    padding: 24
    topPadding: 16

    onAboutToShow: parent = T.Overlay.overlay
    firstFocus: nameField
    onClosed: {
        dialogState.dismiss()
        answered(false)
    }
    Connections {
        target: root.dialogState
        function onCloseRequested() { root.close() }
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: t.topic.name
            font: Theme.type.labelLarge
            color: Theme.textColors.primary
        }
        FilledTextField {
            id: nameField
            objectName: "topicName"
            Layout.fillWidth: true
            Layout.preferredWidth: 452
            hint: t.topic.name
            errorText: root.dialogState.nameErrorText
            Accessible.name: t.topic.name
            onTextChanged: root.dialogState.name = text
            Keys.onReturnPressed: root.dialogState.submit()
            Keys.onEnterPressed: root.dialogState.submit()
        }
    }

    actions: [
        TextButton {
            objectName: "topicCancel"
            text: t.groupChat.createDialog.cancel
            onClicked: root.close()
        },
        ElevatedButton {
            objectName: "topicCreate"
            text: t.groupChat.createDialog.create
            pending: root.dialogState.isPending
            onClicked: root.dialogState.submit()
        }
    ]
}
