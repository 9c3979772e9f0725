import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// "Select folders": the folders the user made, ticked where the chat is;
// "Save" puts the chat into exactly the ticked ones.
AppDialog {
    id: root
    objectName: "selectFoldersDialog"
    required property SelectFoldersDialogState dialogState
    signal answered(bool accepted)
    readonly property bool empty: !dialogState.loading && dialogState.loadError === "" && list.count === 0

    // Its heading is drawn in the content; the title names the dialog.
    title: t.folders.selectFolders
    titleShown: false
    width: parent ? Math.min(420, parent.width - 32) : 420
    padding: 16
    topPadding: 8
    bottomPadding: 16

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

    Item {
        width: root.availableWidth
        implicitWidth: root.availableWidth
        implicitHeight: root.dialogState.loading ? 200 : content.implicitHeight

        AppProgressIndicator {
            objectName: "selectFoldersLoading"
            anchors.centerIn: parent
            visible: root.dialogState.loading
        }

        ColumnLayout {
            id: content
            visible: !root.dialogState.loading
            width: parent.width
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: t.folders.selectFolders
                    font: Theme.type.titleLarge
                    color: Theme.scheme.onSurface
                    elide: Text.ElideRight
                }
                IconButton {
                    objectName: "closeButton"
                    iconName: "close"
                    toolTip: t.folders.close
                    onClicked: root.close()
                }
            }
            AppDivider { Layout.fillWidth: true }

            Text {
                objectName: "selectFoldersError"
                Layout.fillWidth: true
                visible: root.dialogState.loadError !== ""
                text: root.dialogState.loadError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.scheme.error
            }

            // No folder of the user's own yet: say so and offer to make one.
            Text {
                objectName: "selectFoldersEmpty"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                visible: root.empty
                text: t.folders.noFolders
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.textColors.secondary
            }

            ListView {
                id: list
                objectName: "selectFoldersList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 360)
                clip: true
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                model: root.dialogState.folders
                delegate: T.CheckDelegate {
                    id: row
                    required property int index
                    required property var model
                    objectName: "folderCheck_" + index
                    width: ListView.view.width
                    height: 44
                    padding: 8
                    enabled: root.dialogState.loadError === "" && !root.dialogState.isSavingSelection
                    checked: model.isChecked
                    text: model.title
                    hoverEnabled: true
                    // A Tab stop: Space, Enter and Return tick it.
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) { row.toggle(); row.toggled() } }
                    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) { row.toggle(); row.toggled() } }
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: text
                    Accessible.checked: checked
                    onToggled: root.dialogState.setChecked(model.uuid, checked)
                    contentItem: RowLayout {
                        spacing: 12
                        Rectangle {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                            radius: 12
                            color: Qt.alpha(row.model.folderColor, 0.2)
                            SvgIcon {
                                anchors.centerIn: parent
                                width: 14
                                height: 14
                                name: "folder"
                                color: row.model.folderColor
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.text
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.type.bodyLarge
                            color: row.enabled ? Theme.textColors.primary : Theme.style.disabledContent
                        }
                        Rectangle {
                            objectName: "checkBox"
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            radius: 3
                            color: row.checked ? (row.enabled ? Theme.scheme.primary : Theme.style.disabledContent) : "transparent"
                            border.width: row.checked ? 0 : 2
                            border.color: row.enabled ? Theme.scheme.onSurfaceVariant : Theme.style.disabledContent
                            SvgIcon {
                                visible: row.checked
                                anchors.centerIn: parent
                                width: 16
                                height: 16
                                name: "check"
                                color: Theme.scheme.onPrimary
                            }
                        }
                    }
                    indicator: Item {}
                    background: Rectangle {
                        radius: 8
                        color: row.hovered || row.visualFocus ? Theme.style.hoverOverlay : "transparent"
                        // Inside the row: the list clips at its edges.
                        FocusRing {
                            objectName: "folderCheckFocusRing"
                            anchors.margins: 0
                            shown: row.visualFocus
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            AppDivider { Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Item { Layout.fillWidth: true }
                TextButton {
                    objectName: "cancelButton"
                    text: t.folders.cancel
                    onClicked: root.close()
                }
                FilledButton {
                    objectName: "createFolderButton"
                    visible: root.empty
                    text: t.folders.createFolder
                    onClicked: {
                        const window = root.contentItem.Window.window
                        const context = window ? window.contentItem : null
                        root.close()
                        if (context)
                            FolderDialogs.openCreateFolder(context)
                    }
                }
                FilledButton {
                    objectName: "saveButton"
                    visible: !root.empty
                    text: t.folders.save
                    enabled: root.dialogState.canSave || root.dialogState.isSavingSelection
                    pending: root.dialogState.isSavingSelection
                    onClicked: root.dialogState.save()
                }
            }
        }
    }
}
