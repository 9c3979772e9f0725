import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Tavrel

// Status text, emoji and the seven presets. `saved` hands the result back;
// cancelling or dismissing gives nothing.
AppDialog {
    id: dialog
    objectName: "editStatusDialog"
    property string statusText: ""
    property string emojiName: ""
    property string emojiCode: ""
    property var emojiKeyboardCubit: Holders.emojiKeyboardCubit
    signal saved(string text, string emojiName, string emojiCode)

    readonly property Item overlay: T.Overlay.overlay
    width: overlay ? Math.min(460, overlay.width - 32) : 460
    title: t.profilePersonalInfo.statusDialog.title

    function applyPreset(index) {
        field.text = choice.applyPreset(index)
        field.cursorPosition = field.text.length
    }
    function save() {
        const result = choice.result(field.text)
        dialog.saved(result.text, result.emojiName, result.emojiCode)
        dialog.close()
    }
    function chooseEmoji(emoji, code, name) {
        const serverName = dialog.emojiKeyboardCubit ? dialog.emojiKeyboardCubit.serverNameFor(emoji, name) : name
        choice.chooseEmoji(code, serverName)
        choice.rebuild(field.text)
    }

    EditStatusDialogState {
        id: choice
    }
    Component.onCompleted: field.text = choice.start(statusText, emojiName, emojiCode)

    Flickable {
        width: dialog.availableWidth
        implicitHeight: Math.min(content.implicitHeight, dialog.overlay ? dialog.overlay.height - 220 : 480)
        height: implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: parent.width
            spacing: 8

            Repeater {
                model: choice.presets
                T.AbstractButton {
                    id: chip
                    required property var modelData
                    required property int index
                    objectName: "statusPreset_" + index
                    readonly property bool selected: choice.selectedPreset === index
                    implicitWidth: chipRow.implicitWidth + 24
                    implicitHeight: 32
                    hoverEnabled: true
                    checkable: false
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.text
                    Accessible.checked: selected
                    onClicked: dialog.applyPreset(index)
                    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) chip.clicked() }
                    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) chip.clicked() }
                    background: Rectangle {
                        radius: 8
                        color: chip.selected ? Theme.scheme.secondaryContainer
                             : chip.hovered ? Theme.style.hoverOverlay : "transparent"
                        border.width: chip.selected ? 0 : 1
                        border.color: Theme.style.dropDownBorder
                        FocusRing {
                            objectName: "statusPresetFocusRing"
                            radius: parent.radius + 3
                            shown: chip.visualFocus
                        }
                    }
                    contentItem: Row {
                        id: chipRow
                        leftPadding: 12
                        spacing: 8
                        SvgIcon {
                            visible: chip.selected
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            name: "check"
                            color: Theme.scheme.onSecondaryContainer
                        }
                        UnicodeEmojiWidget {
                            anchors.verticalCenter: parent.verticalCenter
                            emojiName: chip.modelData.emojiName
                            emojiCode: chip.modelData.emojiCode
                            size: 16
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.modelData.text
                            textFormat: Text.PlainText
                            font: Theme.type.labelLarge
                            color: chip.selected ? Theme.scheme.onSecondaryContainer : Theme.scheme.onSurface
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            Row {
                topPadding: 8
                width: parent.width
                spacing: 8
                T.AbstractButton {
                    id: emojiButton
                    objectName: "statusEmojiButton"
                    width: 40
                    height: 40
                    anchors.verticalCenter: field.verticalCenter
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: t.profilePersonalInfo.statusDialog.chooseEmoji
                    onClicked: sheet.open()
                    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) emojiButton.clicked() }
                    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) emojiButton.clicked() }
                    background: Rectangle {
                        radius: 8
                        color: emojiButton.hovered ? Theme.style.pressedOverlay : Theme.style.hoverOverlay
                        FocusRing {
                            objectName: "statusEmojiFocusRing"
                            radius: parent.radius + 3
                            shown: emojiButton.visualFocus
                        }
                    }
                    contentItem: Item {
                        StatusEmoji {
                            anchors.centerIn: parent
                            emojiName: choice.emojiName
                            emojiCode: choice.emojiCode
                        }
                    }
                    AppToolTip {
                        visible: emojiButton.hovered && !sheet.visible
                        text: emojiButton.Accessible.name
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                FilledTextField {
                    id: field
                    objectName: "statusField"
                    width: parent.width - 48
                    hint: t.profilePersonalInfo.statusDialog.hint
                    Accessible.name: t.profilePersonalInfo.statusDialog.title
                    EnterKey.type: Qt.EnterKeyDone
                    onAccepted: dialog.save()
                }
            }
        }
    }

    actions: [
        TextButton {
            objectName: "statusCancel"
            text: t.profilePersonalInfo.statusDialog.cancel
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "statusSave"
            text: t.profilePersonalInfo.statusDialog.save
            onClicked: dialog.save()
        }
    ]

    // The emoji sheet, limited to the organization's emoji: across the bottom of a
    // narrow window, a card of its own size near the bottom of a wide one.
    T.Popup {
        id: sheet
        objectName: "statusEmojiSheet"
        readonly property bool wide: parent ? !ScreenSize.isNarrow(parent.width) : false
        parent: dialog.overlay
        // Above the dialog that opens it.
        z: dialog.z + 1
        modal: true
        // Open, it holds the keys (its grid first); closed, they go back to the dialog.
        focus: true
        width: parent ? (wide ? Math.min(420, parent.width - 32) : parent.width) : 400
        height: 360
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? parent.height - height - (wide ? 24 : 0) : 0
        padding: wide ? 8 : 0
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        background: Rectangle {
            color: Theme.scheme.surfaceContainerHigh
            radius: 12
            border.width: 1
            border.color: Theme.style.divider
        }
        T.Overlay.modal: Rectangle {
            color: "#52000000"
        }
        contentItem: Loader {
            active: sheet.visible
            focus: true
            sourceComponent: EmojiPicker {
                focus: true
                limited: true
                allowedCodes: dialog.emojiKeyboardCubit ? dialog.emojiKeyboardCubit.organizationEmojiCodes : []
                onEmojiChosen: function (emoji, code, name) {
                    dialog.chooseEmoji(emoji, code, name)
                    sheet.close()
                }
                onCloseRequested: sheet.close()
            }
        }
    }
}
