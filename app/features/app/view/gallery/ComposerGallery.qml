import QtQuick
import Tavrel

// The composer over a pretend conversation: forward list, an upload in
// progress, mention suggestions and the last reported action, for review.
Rectangle {
    id: root
    objectName: "composerGallery"
    property alias composer: composer
    property alias mentions: mentions
    property alias conversation: conversation
    color: Theme.style.scaffoldBackground
    implicitWidth: 1000
    implicitHeight: 760

    // The pretend conversation the views would bind.
    QtObject {
        id: conversation
        property string lastAction: ""
        property bool isEditing: false
        property int forwardCount: 2
        property bool dropOver: false
        readonly property var users: [
            {userId: 1, fullName: "Анна Смирнова", avatarUrl: ""},
            {userId: 2, fullName: "Boris Ivanov", avatarUrl: ""},
            {userId: 3, fullName: "Vera Kuznetsova", avatarUrl: ""},
            {userId: 4, fullName: "Grigory Sokolov", avatarUrl: ""},
            {userId: 5, fullName: "Daria Morozova", avatarUrl: ""}
        ]
        property string mentionQuery: ""
        property bool showMentions: false
        property var editingAttachments: [
            {fileName: "report.pdf", extension: "pdf", url: "/user_uploads/1/ab/report.pdf", isImage: false},
            {fileName: "plan.xlsx", extension: "xlsx", url: "/user_uploads/1/cd/plan.xlsx", isImage: false}
        ]

        // The typed mention after the last "@", if the caret is in one.
        function followText(text) {
            const at = text.lastIndexOf("@")
            const query = at >= 0 ? text.substring(at + 1) : ""
            showMentions = at >= 0 && query.indexOf(" ") < 0 && query.indexOf("\n") < 0
            mentionQuery = query.toLowerCase()
            mentionModel.setUsers(users.filter(u => u.fullName.toLowerCase().indexOf(mentionQuery) >= 0))
        }
        function insertMention(fullName) {
            const text = controller.text
            const at = text.lastIndexOf("@")
            const next = text.substring(0, at) + "@**" + fullName + "** "
            controller.setValue(next, next.length, next.length)
            showMentions = false
        }
    }

    ChatTextEditingController {
        id: controller
        onValueChanged: conversation.followText(text)
    }
    MentionListModel {
        id: mentionModel
    }
    // Stands in for EmojiKeyboardCubit.
    QtObject {
        id: emojiKeyboard
        property bool showEmojiKeyboard: false
        property real keyboardHeight: 0
        function setShowEmojiKeyboard(show, closeKeyboard) {
            showEmojiKeyboard = show
            if (closeKeyboard)
                keyboardHeight = 0
        }
        function setHeight() { keyboardHeight = 300 }
    }
    ListModel {
        id: uploadModel
        ListElement {
            localId: "u1"; fileName: "quarterly_report_final.pdf"; size: 248000; isImage: false; isUploading: false
            sent: 248000; total: 248000; url: "/user_uploads/1/ef/report.pdf"; preview: ""
        }
        ListElement {
            localId: "u2"; fileName: "design.png"; size: 1200000; isImage: true; isUploading: true
            sent: 504000; total: 1200000; url: ""; preview: ""
        }
        ListElement {
            localId: "u3"; fileName: "notes.txt"; size: 999; isImage: false; isUploading: true
            sent: 0; total: -1; url: ""; preview: ""
        }
    }

    Text {
        objectName: "lastAction"
        x: 16
        y: 16
        width: parent.width - 32
        text: conversation.lastAction
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.textColors.secondary
        elide: Text.ElideRight
    }

    MentionSuggestions {
        id: mentions
        x: 16
        anchors.bottom: composer.top
        anchors.bottomMargin: 8
        showPopup: conversation.showMentions
        hasSuggestions: true
        isPending: false
        filteredMentions: mentionModel
        onSelect: fullName => {
            conversation.lastAction = "mention " + fullName
            conversation.insertMention(fullName)
        }
    }

    MessageInput {
        id: composer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: ScreenSize.isNarrow(root.width) ? 0 : 16
        windowWidth: root.width
        controller: controller
        isEditing: conversation.isEditing
        editingMessageContent: conversation.isEditing ? "Привет! Let's **meet** at 10:00\nsecond line" : ""
        editingAttachments: conversation.isEditing ? conversation.editingAttachments : []
        uploads: uploadModel
        isDropOver: conversation.dropOver
        forwardCount: conversation.forwardCount
        emojiKeyboard: emojiKeyboard
        mentionPopupShown: conversation.showMentions
        enterIntercept: function () {
            if (conversation.showMentions && mentionModel.count > 0) {
                mentions.selectFocused()
                return true
            }
            return false
        }
        onSend: conversation.lastAction = "send " + controller.text
        onSubmitEdit: conversation.lastAction = "edit " + controller.text
        onCancelEdit: {
            conversation.lastAction = "cancel edit"
            conversation.isEditing = false
        }
        onPickFile: conversation.lastAction = "pick file"
        onPickImage: conversation.lastAction = "pick image"
        onCancelUpload: localId => conversation.lastAction = "cancel " + localId
        onRemoveUploadedFile: localId => conversation.lastAction = "remove " + localId
        onRemoveEditingAttachment: attachment => conversation.lastAction = "remove " + attachment.fileName
        onClearForwardMessages: conversation.forwardCount = 0
        onEditLastMessageIntent: conversation.isEditing = true
        onMentionSelectIntent: mentions.selectFocused()
        onMentionNavIntent: direction => direction === "up" ? mentions.movePrevious() : mentions.moveNext()
    }
}
