import QtQuick
import QtQuick.Templates as T
import Tavrel

// The composer at the foot of a conversation. It owns no conversation data: the
// view hands it the controller, the uploads and the edit state, and takes its
// actions through the signals. The key intents of the views are signals too.
FocusScope {
    id: root
    objectName: "messageInput"

    // The text being written; owned by the view.
    property ChatTextEditingController controller: null
    property bool isEditing: false
    // Whether send and submit-edit are offered now (absent actions do nothing).
    property bool canSend: true
    property bool canSubmitEdit: true
    // A send is running: the send button shows it and takes no tap or Enter.
    property bool isSending: false
    // Asked on every plain Enter before sending; true: Enter was used elsewhere.
    property var enterIntercept: null
    // Takes the field's paste key instead of the field, when set.
    property var pasteIntercept: null
    // The uploads: an UploadsModel, or any model with its roles.
    property var uploads: null
    // The attachments of the message under edit: [{fileName, extension, url, isImage}].
    property var editingAttachments: []
    property bool isDropOver: false
    // The content of the message under edit, shown as plain text.
    property string editingMessageContent: ""
    // The mention popup is shown: Enter, Up and Down become its intents.
    property bool mentionPopupShown: false
    // EmojiKeyboardCubit: showEmojiKeyboard, keyboardHeight, setShowEmojiKeyboard, setHeight.
    property QtObject emojiKeyboard: null
    // The number of messages waiting to be forwarded (MessagesSelectCubit).
    property int forwardCount: 0
    // {isReply, senderName, text} of the waiting messages (the first one's sender and text).
    property var forwardPreview: ({})
    // The system's bottom inset (an on-screen keyboard); none on the desktop.
    property real bottomInset: 0
    // The window's width decides wide or narrow.
    property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool narrow: ScreenSize.isNarrow(windowWidth)
    readonly property alias field: textArea
    readonly property alias inputState: inputState
    readonly property real emojiAreaHeight: emojiKeyboard && emojiKeyboard.showEmojiKeyboard && !textArea.activeFocus
                                            ? emojiKeyboard.keyboardHeight : 0

    signal send()
    signal submitEdit()
    signal cancelEdit()
    signal pickFile()
    signal pickImage()
    signal removeUploadedFile(string localId)
    signal cancelUpload(string localId)
    signal removeEditingAttachment(var attachment)
    // MessagesSelectCubit.clearForwardMessages.
    signal clearForwardMessages()
    signal editLastMessageIntent()
    signal mentionSelectIntent()
    // "up" or "down".
    signal mentionNavIntent(string direction)

    implicitWidth: 600
    implicitHeight: frame.height

    // Escape with the emoji area open closes it and gives the keys to the field.
    function closeEmojiArea() {
        textArea.forceActiveFocus()
        if (emojiKeyboard)
            emojiKeyboard.setShowEmojiKeyboard(false, !narrow)
    }
    Keys.onEscapePressed: event => {
        event.accepted = emojiAreaHeight > 0
        if (event.accepted)
            closeEmojiArea()
    }

    MessageInputState {
        id: inputState
        controller: root.controller
        onFocusRequested: textArea.forceActiveFocus()
        onControllerChanged: root.syncFromController()
    }

    // The field mirrors the controller both ways.
    property bool _syncing: false
    function syncFromController() {
        if (!controller)
            return
        _syncing = true
        if (textArea.text !== controller.text)
            textArea.text = controller.text
        const base = controller.selectionBase
        const extent = controller.selectionExtent
        if (base < 0 || extent < 0)
            textArea.cursorPosition = textArea.length
        else if (textArea.selectionStart !== Math.min(base, extent) || textArea.selectionEnd !== Math.max(base, extent)
                 || textArea.cursorPosition !== extent)
            textArea.select(base, extent)
        _syncing = false
    }
    function fieldSelectionBase() {
        return textArea.cursorPosition === textArea.selectionStart ? textArea.selectionEnd : textArea.selectionStart
    }
    Connections {
        target: root.controller
        function onValueChanged() { root.syncFromController() }
    }

    // Plain Enter: the intercept, then submit-edit or send (the owner tells why a send
    // cannot go yet); focus stays in the field.
    function handleEnter() {
        const intercepted = root.enterIntercept ? root.enterIntercept() === true : false
        if (!intercepted) {
            if (root.isEditing) {
                if (root.canSubmitEdit)
                    root.submitEdit()
            } else if (root.canSend) {
                root.send()
            }
        }
        textArea.forceActiveFocus()
    }

    Rectangle {
        id: frame
        objectName: "messageInputFrame"
        width: parent.width
        height: column.implicitHeight + 12 + bottomPadding
        readonly property real bottomPadding: !root.narrow ? 12
            : (root.emojiAreaHeight === 0 && textArea.activeFocus) ? root.bottomInset + 4 : 20
        radius: 12
        color: Theme.scheme.surface
        Behavior on height { NumberAnimation { duration: 100 } }

        // Square bottom corners on narrow layouts.
        Rectangle {
            visible: root.narrow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24

            // Forward header.
            Item {
                objectName: "forwardHeader"
                visible: root.forwardCount > 0
                width: parent.width
                height: visible ? forwardColumn.implicitHeight + 8 : 0
                Column {
                    id: forwardColumn
                    width: parent.width - 48
                    spacing: 2
                    Text {
                        objectName: "forwardTitle"
                        width: parent.width
                        text: root.forwardPreview && root.forwardPreview.isReply ? t.input.reply : t.general.forwardMessages
                        textFormat: Text.PlainText
                        font: Theme.type.titleSmall
                        color: Theme.style.primaryText
                        elide: Text.ElideRight
                    }
                    // One message: its sender and first line; more: their number.
                    Text {
                        objectName: "forwardCount"
                        width: parent.width
                        text: root.forwardCount === 1 && root.forwardPreview && root.forwardPreview.senderName
                              ? root.forwardPreview.senderName + (root.forwardPreview.text ? ": " + root.forwardPreview.text : "")
                              : t.general.messagesCount(root.forwardCount)
                        textFormat: Text.PlainText
                        font: Theme.type.bodySmall
                        color: Theme.textColors.secondary
                        elide: Text.ElideRight
                    }
                }
                IconButton {
                    objectName: "forwardClose"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    iconName: "close"
                    toolTip: t.input.closeForward
                    onClicked: root.clearForwardMessages()
                }
            }

            // Edit banner: slides and fades in and out.
            Item {
                id: editBanner
                objectName: "editBanner"
                width: parent.width
                height: root.isEditing ? editBox.height + 8 : 0
                opacity: root.isEditing ? 1 : 0
                visible: height > 0
                clip: true
                Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                Behavior on opacity { NumberAnimation { duration: 200 } }
                Rectangle {
                    id: editBox
                    width: parent.width
                    height: editColumn.implicitHeight + 16
                    radius: 12
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.scheme.primary
                    Column {
                        id: editColumn
                        x: 12
                        y: 8
                        width: parent.width - 20
                        spacing: 8
                        Item {
                            width: parent.width
                            height: 40
                            SvgIcon {
                                id: pencil
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                name: "edit_icon"
                                color: Theme.scheme.primary
                            }
                            Text {
                                objectName: "editBannerText"
                                anchors.left: pencil.right
                                anchors.leftMargin: 10
                                anchors.right: editClose.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.editingMessageContent
                                textFormat: Text.PlainText
                                font: Theme.type.bodyMedium
                                color: Theme.textColors.primary
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            IconButton {
                                id: editClose
                                objectName: "editBannerClose"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                iconName: "close"
                                toolTip: t.input.cancelEditing
                                onClicked: root.cancelEdit()
                            }
                        }
                        ListView {
                            objectName: "editingAttachmentRow"
                            visible: root.editingAttachments.length > 0
                            width: parent.width
                            height: visible ? 96 : 0
                            orientation: ListView.Horizontal
                            spacing: 10
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: root.editingAttachments
                            delegate: EditingAttachmentTile {
                                required property var modelData
                                width: 84
                                height: 96
                                fileName: modelData.fileName
                                extension: modelData.extension
                                url: modelData.url
                                isImage: modelData.isImage === true
                                onRemove: root.removeEditingAttachment(modelData)
                            }
                        }
                    }
                }
            }

            // Upload row.
            Item {
                objectName: "uploadRow"
                visible: uploadList.count > 0
                width: parent.width
                height: visible ? 92 + 8 : 0
                ListView {
                    id: uploadList
                    objectName: "uploadList"
                    width: parent.width
                    height: 92
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.uploads
                    // Roles are read through `model`: the tile's own properties carry the same names.
                    delegate: AttachmentTile {
                        objectName: "attachmentTile_" + model.localId
                        width: 96
                        height: 92
                        localId: model.localId
                        fileName: model.fileName
                        size: model.size
                        isImage: model.isImage
                        isUploading: model.isUploading
                        extension: Utils.extensionOf(model.fileName)
                        isUploaded: !model.isUploading
                        bytesSent: model.isUploading ? model.sent : undefined
                        bytesTotal: model.isUploading && model.total >= 0 ? model.total : undefined
                        previewSource: model.preview
                        serverPath: model.url
                        onCancel: root.cancelUpload(localId)
                        onRemove: root.removeUploadedFile(localId)
                    }
                }
            }

            // Input row: the text box and the submit button.
            Item {
                width: parent.width
                height: Math.max(44, box.height)

                Rectangle {
                    id: box
                    objectName: "messageInputBox"
                    width: parent.width - 44 - 8
                    height: flick.height
                    radius: 12
                    color: Theme.scheme.background

                    Flickable {
                        id: flick
                        width: parent.width
                        readonly property real lineHeight: fontMetrics.height
                        height: Math.min(textArea.implicitHeight, lineHeight * 4 + textArea.topPadding
                                         + textArea.bottomPadding)
                        contentWidth: width
                        contentHeight: textArea.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: contentHeight > height

                        T.TextArea.flickable: T.TextArea {
                            id: textArea
                            objectName: "messageField"
                            focus: true
                            implicitWidth: flick.width
                            implicitHeight: Math.max(contentHeight, fontMetrics.height) + topPadding + bottomPadding
                            topPadding: 14
                            bottomPadding: 14
                            rightPadding: 46
                            leftPadding: root.narrow ? 48 : 78
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            selectByMouse: true
                            persistentSelection: true
                            font: Theme.type.bodyLarge
                            color: Theme.scheme.onSurface
                            selectionColor: Qt.alpha(Theme.scheme.primary, 0.35)
                            selectedTextColor: Theme.scheme.onSurface
                            placeholderText: root.isDropOver ? "" : t.input.hint
                            placeholderTextColor: Theme.textColors.tertiary
                            background: null
                            Accessible.name: t.input.field
                            // Tab moves on (to the messages, the buttons) instead of typing a tab.
                            Keys.onTabPressed: event => {
                                const next = textArea.nextItemInFocusChain(true)
                                if (next)
                                    next.forceActiveFocus(Qt.TabFocusReason)
                                event.accepted = true
                            }
                            Keys.onBacktabPressed: event => {
                                const previous = textArea.nextItemInFocusChain(false)
                                if (previous)
                                    previous.forceActiveFocus(Qt.BacktabFocusReason)
                                event.accepted = true
                            }

                            Text {
                                objectName: "messageHint"
                                x: textArea.leftPadding
                                y: textArea.topPadding
                                width: textArea.width - textArea.leftPadding - textArea.rightPadding
                                visible: textArea.length === 0 && textArea.preeditText === ""
                                text: textArea.placeholderText
                                textFormat: Text.PlainText
                                font: textArea.font
                                color: textArea.placeholderTextColor
                                elide: Text.ElideRight
                            }

                            onTextChanged: {
                                if (root._syncing || !root.controller || text === root.controller.text)
                                    return
                                inputState.onInputChanged(text, root.fieldSelectionBase(), textArea.cursorPosition)
                            }
                            onCursorPositionChanged: root.selectionMoved()
                            onSelectionStartChanged: root.selectionMoved()
                            onSelectionEndChanged: root.selectionMoved()

                            Keys.onPressed: event => root.onFieldKey(event)

                            TapHandler {
                                acceptedButtons: Qt.LeftButton
                                onPressedChanged: {
                                    if (pressed && root.narrow && root.emojiKeyboard)
                                        root.emojiKeyboard.setShowEmojiKeyboard(false)
                                }
                            }
                            TapHandler {
                                acceptedButtons: Qt.RightButton
                                onTapped: (eventPoint) => root.openContextMenu(eventPoint.position)
                            }
                        }
                    }

                    FontMetrics {
                        id: fontMetrics
                        font: textArea.font
                    }

                    // Over the field's left edge: the toolbar toggle (wide only) and the paper clip.
                    Row {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        TapEffectIcon {
                            objectName: "formattingToggle"
                            visible: !root.narrow
                            padding: 3
                            accessibleName: inputState.showMdActions ? t.input.hideFormatting : t.input.showFormatting
                            onTapped: inputState.toggleMdActions()
                            SvgIcon {
                                width: 24
                                height: 24
                                name: inputState.showMdActions ? "bottom_panel_close" : "bottom_panel_open"
                                color: Theme.iconColors.primary
                            }
                        }
                        AttachFilesButton {
                            padding: 3
                            onPickFile: root.pickFile()
                            onPickImage: root.pickImage()
                        }
                    }

                    // Over the field's right edge.
                    ToggleEmojiKeyboardButton {
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 3
                        emojiKeyboard: root.emojiKeyboard
                        focusNode: textArea
                        narrow: root.narrow
                    }

                    // Drop layer: lets the pointer through.
                    Rectangle {
                        objectName: "dropLayer"
                        anchors.fill: parent
                        visible: root.isDropOver
                        enabled: false
                        radius: parent.radius
                        color: Qt.alpha(Theme.scheme.primary, 0.06)
                        Text {
                            anchors.centerIn: parent
                            width: parent.width - 24
                            horizontalAlignment: Text.AlignHCenter
                            text: t.input.dropFiles
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.style.primaryText
                            elide: Text.ElideRight
                        }
                    }
                }

                // Submit button.
                TapEffectIcon {
                    id: submit
                    objectName: "submitButton"
                    anchors.right: parent.right
                    anchors.bottom: box.bottom
                    width: 44
                    height: 44
                    accessibleName: root.isEditing ? t.input.saveEdit : t.input.send
                    onTapped: {
                        if (root.isEditing) {
                            if (root.canSubmitEdit)
                                root.submitEdit()
                        } else if (root.canSend) {
                            root.send()
                        }
                    }
                    Rectangle {
                        width: 44
                        height: 44
                        radius: 12
                        color: Theme.scheme.primary
                        CircularProgress {
                            objectName: "sendPending"
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            strokeWidth: 2.5
                            color: Theme.scheme.onPrimary
                            visible: root.isSending && !root.isEditing
                        }
                        SvgIcon {
                            visible: !(root.isSending && !root.isEditing)
                            anchors.centerIn: parent
                            width: root.isEditing ? 22 : 24
                            height: root.isEditing ? 22 : 20
                            name: root.isEditing ? "edit_icon" : "send"
                            color: Theme.scheme.onPrimary
                        }
                    }
                }
            }

            // Formatting toolbar: grows and fades in and out.
            Item {
                id: toolbar
                objectName: "formattingToolbar"
                width: parent.width
                height: inputState.showMdActions ? toolbarRow.implicitHeight + 12 : 0
                opacity: inputState.showMdActions ? 1 : 0
                visible: height > 0
                clip: true
                Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                Behavior on opacity { NumberAnimation { duration: 250 } }
                Flickable {
                    y: 12
                    width: parent.width
                    height: toolbarRow.implicitHeight
                    contentWidth: toolbarRow.implicitWidth
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Row {
                        id: toolbarRow
                        x: 4
                        spacing: 16
                        FormatButton { iconName: "format_bold"; label: t.contextMenu.bold; format: MessageInputState.Bold }
                        FormatButton { iconName: "format_italic"; label: t.contextMenu.italic; format: MessageInputState.Italic }
                        FormatButton {
                            iconName: "strikethrough_s"
                            label: t.contextMenu.strikethrough
                            format: MessageInputState.Strikethrough
                        }
                        EditorToolsVerticalDivider {}
                        FormatButton {
                            iconName: "format_list_numbered"
                            label: t.editor.numberedList
                            format: MessageInputState.NumberedList
                        }
                        FormatButton {
                            iconName: "format_list_bulleted"
                            label: t.editor.bulletedList
                            format: MessageInputState.BulletedList
                        }
                        EditorToolsVerticalDivider {}
                        FormatButton { iconName: "format_quote"; label: t.editor.quote; format: MessageInputState.Quote }
                        FormatButton { iconName: "spoiler"; label: t.contextMenu.spoiler; format: MessageInputState.Spoiler }
                        FormatButton { iconName: "frame_source"; label: t.editor.code; format: MessageInputState.Code }
                    }
                }
            }

            // Emoji area: its height follows the emoji state and the field's focus.
            Item {
                id: emojiArea
                objectName: "emojiArea"
                width: parent.width
                height: root.emojiAreaHeight
                clip: true
                Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                Loader {
                    y: 8
                    width: parent.width
                    height: root.emojiKeyboard ? Math.max(0, root.emojiKeyboard.keyboardHeight - 8) : 0
                    active: emojiArea.height > 0
                    sourceComponent: EmojiPicker {
                        target: textArea
                        keyboardHeight: root.emojiKeyboard ? root.emojiKeyboard.keyboardHeight - 8 : 0
                        onCloseRequested: root.closeEmojiArea()
                    }
                }
            }
        }
    }

    // Text put in as if typed: it replaces the selection and the field's input
    // handling sees the change (a line break continues a list item).
    function insertAsTyped(text) {
        if (textArea.selectionEnd > textArea.selectionStart)
            textArea.remove(textArea.selectionStart, textArea.selectionEnd)
        textArea.insert(textArea.cursorPosition, text)
        textArea.forceActiveFocus()
    }

    function selectionMoved() {
        if (_syncing || !controller || textArea.text !== controller.text)
            return
        controller.setSelection(fieldSelectionBase(), textArea.cursorPosition)
    }

    function onFieldKey(event) {
        if (root.pasteIntercept && event.matches(StandardKey.Paste)) {
            event.accepted = true
            root.pasteIntercept()
            return
        }
        const enter = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (enter) {
            event.accepted = true
            if (event.modifiers & Qt.ShiftModifier) {
                inputState.insertNewLine()
                textArea.forceActiveFocus()
            } else if (root.mentionPopupShown) {
                root.mentionSelectIntent()
            } else {
                root.handleEnter()
            }
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            const caret = textArea.cursorRectangle
            root.openContextMenu(Qt.point(caret.x, caret.y), true)
        } else if (event.key === Qt.Key_Escape) {
            if (root.isEditing) {
                event.accepted = true
                root.cancelEdit()
            }
        } else if (event.key === Qt.Key_Up) {
            if (root.mentionPopupShown) {
                event.accepted = true
                root.mentionNavIntent("up")
            } else if (textArea.length === 0) {
                event.accepted = true
                root.editLastMessageIntent()
            }
        } else if (event.key === Qt.Key_Down) {
            if (root.mentionPopupShown) {
                event.accepted = true
                root.mentionNavIntent("down")
            }
        }
    }

    // At `position` in the field; by keys the menu takes them, on its first entry.
    function openContextMenu(position, byKeys) {
        const at = textArea.mapToItem(root, position.x, position.y)
        contextMenu.x = Math.max(0, Math.min(at.x, root.width - contextMenu.width))
        contextMenu.y = at.y - contextMenu.implicitHeight
        contextMenu.byKeys = byKeys === true
        contextMenu.open()
    }

    MessageInputContextMenu {
        id: contextMenu
        field: textArea
        inputState: inputState
    }

    component FormatButton: TapEffectIcon {
        id: formatButton
        property string iconName
        property string label
        property int format
        objectName: "format_" + iconName
        accessibleName: label
        onTapped: inputState.applyFormat(format)
        SvgIcon {
            width: 24
            height: 24
            name: formatButton.iconName
            color: Theme.iconColors.primary
        }
    }

    component EditorToolsVerticalDivider: Rectangle {
        width: 2
        height: 24
        color: Theme.iconColors.primary
    }
}
