import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// One direct, group or self conversation: the bar (or the select bar), the
// messages by the state of the latest load, and the composer (or the select
// footer). Escape leaves select mode, else closes the chat in the messenger.
FocusScope {
    id: root
    objectName: "chatView"

    property var chatId: null
    property var userIds: []
    property var messageId: null
    property var focusedMessageId: null
    // Run on wide windows from the title and the info button.
    property var infoToggle: null
    property ChatCubit chatCubit: null
    property QtObject infoPanel: Holders.infoPanelCubit

    property real windowWidth: Window.width > 0 ? Window.width : width
    property bool narrow: ScreenSize.isNarrow(windowWidth)
    readonly property alias viewState: viewState
    readonly property alias composerMixin: composerMixin
    readonly property ChatTextEditingController messageController: composerMixin.messageController

    signal backRequested()

    focus: true
    Keys.onEscapePressed: actions.escape()

    ConversationActions {
        id: actions
        messagesSelectCubit: Holders.messagesSelectCubit
        messengerCubit: Holders.messengerCubit
    }

    ChatViewState {
        id: viewState
        chatId: root.chatId
        userIds: root.userIds
        messageId: root.messageId
        focusedMessageId: root.focusedMessageId
        cubit: root.chatCubit
        composer: composerMixin
        // The header menu's entries open the same dialogs as the chat list's.
        onAddToFolderRequested: chatId => FolderDialogs.openSelectFolders(root, chatId)
    }

    ChatWidgetMixin {
        id: composerMixin
        holder: viewState.cubit
    }

    Component.onCompleted: {
        root.forceActiveFocus()
        viewState.setUp()
    }
    // Opened as a page, the screen itself takes the keys.
    readonly property Item firstFocus: root
    // Select mode takes the keys from wherever they were (the search field),
    // so Escape leaves it.
    readonly property bool selecting: viewState.isSelectMode
    onSelectingChanged: if (selecting) root.forceActiveFocus()
    // Leaving keeps the typed text as the chat's draft.
    Component.onDestruction: composerMixin.leaveDraft()
    // Shown again after a page over it closed: its own conversation, not that page's.
    onVisibleChanged: if (visible) viewState.reactivate()

    function openInfo() {
        if (root.narrow) {
            var ids = []
            for (var i = 0; i < root.userIds.length; ++i)
                ids.push(String(root.userIds[i]))
            Router.pushNamed("chat-info", {chatId: String(root.chatId !== null && root.chatId !== undefined ? root.chatId : -1),
                                           userIds: ids.join(",")})
        } else if (root.infoToggle) {
            root.infoToggle()
        }
    }

    // Keys go to the screen itself, not the composer.
    function releaseComposerFocus() {
        footer.composer.focus = false
        root.forceActiveFocus()
    }

    function openContextMenu(scenePosition) {
        ChatContextMenuOverlay.show(menuComponent, root, scenePosition)
    }

    // The call link opens and is posted to the chat; nothing without a meeting server.
    function startCall() {
        var link = composerMixin.createCall()
        if (link === "")
            return
        if (root.narrow)
            Router.pushNamed("/call", {}, link)
        else if (Holders.callCubit)
            Holders.callCubit.openCall("", link)
        composerMixin.sendCall(link)
    }

    Column {
        id: frame
        anchors.fill: parent

        AppBarContainer {
            id: barSlot
            width: parent.width
            preferredHeight: bar.implicitHeight

            ConversationAppBar {
                id: bar
                width: parent.width
                height: barSlot.preferredHeight
                visible: !viewState.isSelectMode
                narrow: root.narrow
                infoPanel: root.infoPanel
                onBackRequested: root.backRequested()
                onMenuRequested: position => root.openContextMenu(position)
                onCallRequested: root.startCall()
                onInfoRequested: root.openInfo()

                ChatTitle {
                    anchors.fill: parent
                    viewState: viewState
                    narrow: root.narrow
                    windowWidth: root.windowWidth
                    onTapped: root.openInfo()
                }
            }
            MessagesSelectAppBar {
                width: parent.width
                height: barSlot.preferredHeight
                visible: viewState.isSelectMode
                count: viewState.selectedCount
            }
        }

        Item {
            id: body
            objectName: "chatBody"
            width: parent.width
            height: parent.height - barSlot.height - footer.height

            Text {
                objectName: "chatBodyError"
                visible: viewState.bodyState === ConversationViewState.Failed
                anchors.centerIn: parent
                text: t.error
                font: Theme.type.bodyLarge
                color: Theme.textColors.secondary
            }
            Text {
                objectName: "chatBodyEmpty"
                visible: viewState.bodyState === ConversationViewState.Empty
                anchors.centerIn: parent
                text: t.chat.noMessagesYet
                font: Theme.type.bodyLarge
                color: Theme.textColors.secondary
            }
            ConversationSkeleton {
                objectName: "chatBodySkeleton"
                anchors.fill: parent
                visible: viewState.bodyState === ConversationViewState.Waiting
                isOwn: function (index) { return index % 2 === 0 }
            }
            MessagesList {
                id: list
                anchors.fill: parent
                visible: viewState.bodyState === ConversationViewState.List
                source: viewState.cubit
                focusedMessageId: composerMixin.focusedMessageId
                onReadAll: viewState.readAll()
                onScrollToBottom: viewState.cubit.showNewest()
                onTapQuote: (id, quote) => composerMixin.reply(id, quote === undefined ? "" : quote)
                onTapEditMessage: request => composerMixin.editMessage(request.id)
            }
            // A narrow tap on the messages takes the focus from the composer and hides the emoji area.
            TapHandler {
                enabled: root.narrow && viewState.bodyState !== ConversationViewState.Failed
                onTapped: {
                    root.releaseComposerFocus()
                    viewState.hideEmojiArea()
                }
            }
        }

        ConversationFooter {
            id: footer
            width: parent.width
            visible: viewState.bodyState !== ConversationViewState.Failed
            height: visible ? implicitHeight : 0
            viewState: viewState
            mixin: composerMixin
        }
    }

    Component {
        id: menuComponent
        ChatViewContextMenu {
            onAddToFolder: {
                ChatContextMenuOverlay.close()
                viewState.addToFolder()
            }
            onReadAll: {
                ChatContextMenuOverlay.close()
                viewState.readAll()
            }
        }
    }

    // Above the composer, whose text it would cover.
    UploadErrorSnackBar {
        id: uploadError
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: footer.height + 16
        onClosed: if (viewState.cubit) viewState.cubit.clearUploadFileError()
    }
    // Shown once per change of the error, cleared when the bar has gone.
    property string lastUploadError: ""
    property string lastUploadErrorName: ""
    Connections {
        target: viewState.cubit
        function onComposerChanged() {
            var cubit = viewState.cubit
            if (cubit.uploadFileError === root.lastUploadError && cubit.uploadFileErrorName === root.lastUploadErrorName)
                return
            root.lastUploadError = cubit.uploadFileError
            root.lastUploadErrorName = cubit.uploadFileErrorName
            if (cubit.uploadFileError !== "" && cubit.uploadFileErrorName !== "")
                uploadError.show(cubit.uploadFileErrorName, cubit.uploadFileError)
        }
    }
}
