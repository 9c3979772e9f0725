import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// The body of the new-folder and edit-folder dialogs: a header with the title,
// "Cancel" and the submit button, the name, the palette and a preview.
// `dialogState` decides what may be submitted and runs it; the dialog closes
// when it says so, and shows its errors in a snack bar.
AppDialog {
    id: root
    required property FolderDialogState dialogState
    property string heading: ""
    property string submitText: ""
    signal answered(bool accepted)

    // Its heading is drawn in the content; the title names the dialog.
    title: root.heading
    titleShown: false
    width: parent ? Math.min(520, parent.width - 32) : 520
    padding: 20
    topPadding: 12

    onAboutToShow: parent = T.Overlay.overlay
    firstFocus: nameField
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
        id: body
        width: root.availableWidth
        implicitWidth: root.availableWidth
        implicitHeight: header.height + form.implicitHeight + 12

        // Declared after the form, so Tab walks the name, the colours, then the buttons.
        ColumnLayout {
            id: form
            anchors.top: header.bottom
            anchors.topMargin: 12
            width: parent.width
            spacing: 12

            FilledTextField {
                id: nameField
                objectName: "folderNameField"
                Layout.fillWidth: true
                label: t.folders.folderName
                text: root.dialogState.name
                onTextChanged: root.dialogState.name = text
                onAccepted: root.dialogState.submit()
            }

            Text {
                text: t.folders.folderColor
                font: Theme.type.titleSmall
                color: Theme.textColors.primary
            }
            Flow {
                Layout.fillWidth: true
                spacing: 10
                Repeater {
                    // The fixed palette of eight colours.
                    model: root.dialogState.palette
                    delegate: T.AbstractButton {
                        id: circle
                        required property int index
                        required property color modelData
                        readonly property bool marked: index === root.dialogState.selectedPaletteIndex
                        objectName: "folderColor_" + index
                        width: 36
                        height: 36
                        focusPolicy: Qt.TabFocus
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: t.folders.folderColor + " " + (index + 1)
                        Accessible.checked: marked
                        onClicked: root.dialogState.selectedColor = modelData
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        contentItem: Item {}
                        background: Rectangle {
                            radius: width / 2
                            color: circle.modelData
                            border.width: circle.marked ? 3 : 1
                            border.color: circle.marked ? (Theme.dark ? "#FFFFFF" : "#1F2937")
                                                        : (Theme.dark ? Qt.alpha("#FFFFFF", 0.24) : Qt.alpha("#000000", 0.12))
                            Rectangle {
                                objectName: "folderColorFocusRing"
                                visible: circle.visualFocus
                                anchors.fill: parent
                                anchors.margins: -4
                                radius: width / 2
                                color: "transparent"
                                border.width: 2
                                border.color: Theme.style.inputFocusedBorder
                            }
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                }
            }

            Rectangle {
                objectName: "folderPreview"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                radius: 12
                color: Qt.alpha(root.dialogState.selectedColor, 0.12)
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        name: "folder"
                        color: root.dialogState.selectedColor
                    }
                    Text {
                        objectName: "folderPreviewText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 34
                        text: root.dialogState.trimmedName !== "" ? root.dialogState.trimmedName : t.folders.preview
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.type.titleMedium
                        color: root.dialogState.trimmedName !== "" ? Theme.textColors.primary : Theme.textColors.secondary
                    }
                }
            }
        }

        Item {
            id: header
            width: parent.width
            height: headerRow.implicitHeight + 12
            RowLayout {
                id: headerRow
                width: parent.width
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: root.heading
                    textFormat: Text.PlainText
                    font: Theme.type.titleLarge
                    color: Theme.scheme.onSurface
                    elide: Text.ElideRight
                }
                TextButton {
                    objectName: "cancelButton"
                    text: t.folders.cancel
                    onClicked: root.close()
                }
                TextButton {
                    objectName: "folderSubmitButton"
                    text: root.submitText
                    enabled: root.dialogState.canSubmit || root.dialogState.isSaving
                    supportsPending: true
                    pending: root.dialogState.isSaving
                    pendingColor: Theme.scheme.primary
                    pendingSize: 18
                    onClicked: root.dialogState.submit()
                }
            }
            AppDivider {
                anchors.bottom: parent.bottom
                width: parent.width
            }
        }
    }
}
