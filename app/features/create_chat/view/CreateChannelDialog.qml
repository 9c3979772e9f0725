import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// "New channel": name, description, the two choices and the people to
// subscribe. Wide windows keep the column still and give the list up to 500 px;
// narrow ones scroll the column and give the list 300 px.
AppDialog {
    id: root
    objectName: "createChannelDialog"
    required property CreateChannelDialogState dialogState
    readonly property bool wide: !ScreenSize.isNarrow(parent ? parent.width : 1280)
    signal answered(bool accepted)

    title: t.channel.createDialog.title
    width: parent ? Math.min(500, parent.width - 32) : 500
    height: parent ? (wide ? Math.min(900, parent.height - 32) : parent.height - 32) : 800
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

    Flickable {
        id: scroller
        anchors.fill: parent
        clip: true
        interactive: !root.wide
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: root.wide ? height : form.implicitHeight

        ColumnLayout {
            id: form
            width: scroller.width
            height: root.wide ? scroller.height : implicitHeight
            spacing: 8

            Text {
                Layout.fillWidth: true
                text: t.channel.createDialog.nameLabel
                font: Theme.type.labelLarge
                color: Theme.textColors.primary
            }
            FilledTextField {
                id: nameField
                objectName: "channelName"
                Layout.fillWidth: true
                hint: t.channel.createDialog.nameHint
                errorText: root.dialogState.nameErrorText
                Accessible.name: t.channel.createDialog.nameLabel
                onTextChanged: root.dialogState.name = text
                Keys.onReturnPressed: if (root.dialogState.canSubmit && !root.dialogState.isPending) root.dialogState.submit()
                Keys.onEnterPressed: if (root.dialogState.canSubmit && !root.dialogState.isPending) root.dialogState.submit()
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: t.channel.createDialog.descriptionLabel
                font: Theme.type.labelLarge
                color: Theme.textColors.primary
            }
            T.TextArea {
                id: descriptionField
                objectName: "channelDescription"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(2, lineCount), 3) * 20 + topPadding + bottomPadding
                leftPadding: Theme.style.inputPaddingHorizontal
                rightPadding: Theme.style.inputPaddingHorizontal
                topPadding: 10
                bottomPadding: 10
                wrapMode: TextEdit.Wrap
                font: Theme.type.bodyMedium
                color: Theme.scheme.onSurface
                selectionColor: Theme.style.inputFocusedBorder
                placeholderText: t.channel.createDialog.descriptionHint
                placeholderTextColor: Theme.style.inputHint
                Accessible.name: t.channel.createDialog.descriptionLabel
                Accessible.description: root.dialogState.descriptionErrorText
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: announceBox
                onTextChanged: root.dialogState.description = text
                background: Rectangle {
                    radius: Theme.style.inputRadius
                    color: Theme.style.inputFill
                    border.width: root.dialogState.descriptionErrorText !== "" ? 1.2
                                : descriptionField.activeFocus ? Theme.style.inputFocusedBorderWidth : 0
                    border.color: root.dialogState.descriptionErrorText !== "" ? Theme.scheme.error
                                                                                : Theme.style.inputFocusedBorder
                }
            }
            Text {
                objectName: "channelDescriptionError"
                Layout.fillWidth: true
                // In line with the name field's own error line.
                Layout.leftMargin: Theme.style.inputPaddingHorizontal
                Layout.rightMargin: Theme.style.inputPaddingHorizontal
                visible: root.dialogState.descriptionErrorText !== ""
                text: root.dialogState.descriptionErrorText
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.scheme.error
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                AppCheckBox {
                    id: announceBox
                    objectName: "channelAnnounce"
                    checked: root.dialogState.announce
                    onToggled: root.dialogState.announce = checked
                    Accessible.name: t.channel.createDialog.announce
                }
                Text {
                    Layout.fillWidth: true
                    text: t.channel.createDialog.announce
                    font: Theme.type.bodyMedium
                    color: Theme.textColors.primary
                    wrapMode: Text.Wrap
                    TapHandler { onTapped: root.dialogState.announce = !root.dialogState.announce }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                AppCheckBox {
                    objectName: "channelInviteOnly"
                    checked: root.dialogState.inviteOnly
                    onToggled: root.dialogState.inviteOnly = checked
                    Accessible.name: t.channel.createDialog.inviteOnly
                }
                Text {
                    Layout.fillWidth: true
                    text: t.channel.createDialog.inviteOnly
                    font: Theme.type.bodyMedium
                    color: Theme.textColors.primary
                    wrapMode: Text.Wrap
                    TapHandler { onTapped: root.dialogState.inviteOnly = !root.dialogState.inviteOnly }
                }
            }
            PeopleSearchField {
                objectName: "channelSearch"
                Layout.fillWidth: true
                hint: t.groupChat.createDialog.searchUsers
                onTextChanged: root.dialogState.picker.searchText = text
            }
            UserPickerList {
                Layout.fillWidth: true
                Layout.fillHeight: root.wide
                Layout.minimumHeight: root.wide ? 120 : 300
                Layout.maximumHeight: root.wide ? 500 : 300
                Layout.preferredHeight: root.wide ? 500 : 300
                objectPrefix: "channel"
                picker: root.dialogState.picker
                emptyText: t.groupChat.createDialog.noUsersFound
                retryText: t.groupChat.createDialog.retry
            }
            Text {
                objectName: "channelCreateError"
                Layout.fillWidth: true
                visible: root.dialogState.createErrorText !== ""
                text: root.dialogState.createErrorText
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.scheme.error
                wrapMode: Text.Wrap
            }
        }
    }

    actions: [
        TextButton {
            objectName: "channelCancel"
            text: t.groupChat.createDialog.cancel
            onClicked: root.close()
        },
        ElevatedButton {
            objectName: "channelCreate"
            text: t.groupChat.createDialog.create
            enabled: root.dialogState.canSubmit
            pending: root.dialogState.isPending
            onClicked: root.dialogState.submit()
        }
    ]
}
