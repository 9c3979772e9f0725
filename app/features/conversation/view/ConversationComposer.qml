import QtQuick
import Tavrel

// The composer of a conversation view with its mention popup and keys, over
// the view's ChatWidgetMixin. The view places it at its foot and hands the
// file pickers and the emoji keyboard through `input`.
FocusScope {
    id: root
    objectName: "conversationComposer"

    required property ChatWidgetMixin mixin
    // MessagesSelectCubit and MessengerCubit for Escape; the application's own unless set.
    property QtObject messagesSelectCubit: Holders.messagesSelectCubit
    property QtObject messengerCubit: Holders.messengerCubit
    readonly property QtObject holder: mixin ? mixin.holder : null
    readonly property alias input: messageInput
    readonly property alias mentionPopup: mentionPopup

    implicitWidth: messageInput.implicitWidth
    implicitHeight: messageInput.implicitHeight

    Component.onCompleted: if (mixin && !mixin.view) mixin.view = root

    Connections {
        target: root.mixin
        function onFocusRequested() { messageInput.field.forceActiveFocus() }
    }

    ConversationActions {
        id: actions
        messagesSelectCubit: root.messagesSelectCubit
        messengerCubit: root.messengerCubit
    }

    // Escape that the field leaves (no edit open): select mode, else the open chat.
    Keys.onEscapePressed: actions.escape()

    function removeEditingAttachment(attachment) {
        const list = root.holder ? root.holder.editingAttachments : []
        for (let i = 0; i < list.length; ++i) {
            if (list[i].url === attachment.url && list[i].fileName === attachment.fileName) {
                root.holder.removeEditingAttachmentAt(i)
                return
            }
        }
    }

    Connections {
        target: root.mixin
        function onTextPasted(text) { messageInput.insertAsTyped(text) }
    }

    MessageInput {
        id: messageInput
        width: parent.width
        focus: true
        controller: root.mixin ? root.mixin.messageController : null
        isEditing: root.mixin ? root.mixin.isEditing : false
        canSend: root.mixin ? root.mixin.canSend : false
        canSubmitEdit: root.mixin ? root.mixin.canSubmitEdit : false
        isSending: root.mixin ? root.mixin.isSending : false
        editingMessageContent: root.mixin ? root.mixin.editingMessageContent : ""
        isDropOver: root.mixin ? root.mixin.isDropOver : false
        mentionPopupShown: root.mixin ? root.mixin.mentionPopupShown : false
        forwardCount: root.mixin ? root.mixin.forwardCount : 0
        forwardPreview: root.mixin ? root.mixin.forwardPreview : ({})
        uploads: root.holder ? root.holder.uploads : null
        editingAttachments: root.holder ? root.holder.editingAttachments : []
        emojiKeyboard: Holders.emojiKeyboardCubit
        enterIntercept: function() {
            if (root.mixin && root.mixin.mentionsActive) {
                mentionPopup.selectFocused()
                return true
            }
            return false
        }
        pasteIntercept: function() { root.mixin.paste() }

        onSend: root.mixin.send()
        onSubmitEdit: root.mixin.submit()
        onCancelEdit: root.mixin.onCancelEdit()
        onClearForwardMessages: root.mixin.clearForwardMessages()
        onRemoveUploadedFile: localId => root.holder.removeUpload(localId)
        onCancelUpload: localId => root.holder.cancelUpload(localId)
        onRemoveEditingAttachment: attachment => root.removeEditingAttachment(attachment)
        onEditLastMessageIntent: root.mixin.editLast()
        onMentionSelectIntent: {
            if (root.mixin.mentionsActive)
                mentionPopup.selectFocused()
        }
        onMentionNavIntent: direction => {
            if (!root.mixin.mentionsActive)
                return
            if (direction === "down")
                mentionPopup.moveNext()
            else
                mentionPopup.movePrevious()
        }
    }

    MentionSuggestions {
        id: mentionPopup
        x: 12
        anchors.bottom: messageInput.top
        anchors.bottomMargin: 4
        z: 1
        showPopup: root.mixin ? root.mixin.mentionPopupShown : false
        hasSuggestions: root.mixin ? root.mixin.hasSuggestions : false
        isPending: root.mixin ? root.mixin.isSuggestionsPending : false
        filteredMentions: root.mixin ? root.mixin.mentions : null
        onSelect: fullName => root.mixin.onMentionSelected(fullName)
    }
}
