import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// One channel, or one topic of it. The whole channel shows the messages of
// every topic and a banner in place of the composer. The same view follows a
// change of topic or channel. Escape leaves select mode, else closes the chat
// in the messenger; Shift+N opens the next topic with unread messages.
FocusScope {
    id: root
    objectName: "channelChatView"

    property var chatId: 0
    property var channelId: 0
    property var topicName: null
    property var messageId: null
    property var focusedMessageId: null
    property var infoToggle: null
    property ChannelChatCubit channelChatCubit: null
    property QtObject infoPanel: Holders.infoPanelCubit

    property real windowWidth: Window.width > 0 ? Window.width : width
    property bool narrow: ScreenSize.isNarrow(windowWidth)
    readonly property alias viewState: viewState
    readonly property alias composerMixin: composerMixin
    readonly property ChatTextEditingController messageController: composerMixin.messageController
    readonly property bool hasTopic: topicName !== null && topicName !== undefined

    signal backRequested()

    focus: true

    ConversationActions {
        id: actions
        messagesSelectCubit: Holders.messagesSelectCubit
        messengerCubit: Holders.messengerCubit
        onOpenNextUnreadTopic: viewState.nextUnreadTopic(root.narrow)
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            actions.escape()
            event.accepted = true
        } else if (event.key === Qt.Key_N && (event.modifiers & Qt.ShiftModifier)) {
            actions.nextUnreadTopic(event.modifiers)
            event.accepted = true
        }
    }

    ChannelChatViewState {
        id: viewState
        chatId: Number(root.chatId)
        channelId: Number(root.channelId)
        topicName: root.topicName
        messageId: root.messageId
        focusedMessageId: root.focusedMessageId
        cubit: root.channelChatCubit
        composer: composerMixin
        // The header menu's entries open the same dialogs as the chat list's.
        onAddToFolderRequested: chatId => FolderDialogs.openSelectFolders(root, chatId)
        onCreateTopicRequested: channelId => CreateChatDialogs.createTopic(root, channelId)
        onTopicFollowed: (chatId, channelId, topicName) => {
            root.chatId = chatId
            root.channelId = channelId
            root.topicName = topicName
        }
    }

    ChatWidgetMixin {
        id: composerMixin
        holder: viewState.cubit
    }

    // A changed channel or topic is followed once both inputs have settled.
    function applyInputs() { viewState.applyInputs() }
    onChannelIdChanged: Qt.callLater(root.applyInputs)
    onTopicNameChanged: Qt.callLater(root.applyInputs)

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
    // The whole channel has no composer: the keys the view holds go on to its
    // messages once they show.
    function keysToMessages() {
        if (!root.hasTopic && viewState.bodyState === ConversationViewState.List && root.Window.activeFocusItem === root)
            messagesList.listView.forceActiveFocus()
    }
    onActiveFocusChanged: if (activeFocus) Qt.callLater(root.keysToMessages)
    Connections {
        target: viewState
        function onBodyChanged() { Qt.callLater(root.keysToMessages) }
    }
    // Leaving keeps the typed text as the topic's draft.
    Component.onDestruction: composerMixin.leaveDraft()
    // Shown again after a page over it closed: its own conversation, not that page's.
    onVisibleChanged: if (visible) viewState.reactivate()

    // The call link opens and is posted to the topic; nothing without a meeting server.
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

    // Keys go to the screen itself, not the composer.
    function releaseComposerFocus() {
        footer.composer.focus = false
        root.forceActiveFocus()
    }

    function openContextMenu(scenePosition) {
        var model = viewState.menuModel()
        if (model.topicFound === undefined)
            return
        root.menuTopicFound = model.topicFound
        root.menuTopicMuted = model.topicMuted
        ChatContextMenuOverlay.show(menuComponent, root, scenePosition)
    }
    property bool menuTopicFound: false
    property bool menuTopicMuted: false

    Column {
        anchors.fill: parent

        AppBarContainer {
            id: barSlot
            width: parent.width
            preferredHeight: root.narrow ? 76 : 56

            ConversationAppBar {
                width: parent.width
                height: barSlot.preferredHeight
                visible: !viewState.isSelectMode
                narrow: root.narrow
                infoPanel: root.infoPanel
                onBackRequested: root.backRequested()
                onMenuRequested: position => root.openContextMenu(position)
                onCallRequested: root.startCall()
                onInfoRequested: if (root.infoToggle) root.infoToggle()

                ChannelAppBarTitle {
                    id: title
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    channelName: viewState.channelName !== "" ? viewState.channelName : t.channel.channelName
                    topicName: root.hasTopic ? root.topicName : ""
                    memberCount: viewState.subscriberCount
                    routeParams: ({chatId: String(root.chatId), channelId: String(root.channelId)})
                    // A skeleton until the channel is loaded.
                    opacity: viewState.channelLoaded ? 1 : 0.4
                    onTapped: if (root.infoToggle) root.infoToggle()
                    // Narrow titles open the channel's info route themselves.
                    TapHandler {
                        enabled: title.wide
                        onTapped: title.tapped()
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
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
            objectName: "channelBody"
            width: parent.width
            height: parent.height - barSlot.height - footer.height

            Text {
                objectName: "channelBodyError"
                visible: viewState.bodyState === ConversationViewState.Failed
                anchors.centerIn: parent
                text: t.channel.someError
                font: Theme.type.bodyLarge
                color: Theme.textColors.secondary
            }
            Text {
                objectName: "channelBodyEmpty"
                visible: viewState.bodyState === ConversationViewState.Empty
                anchors.centerIn: parent
                text: t.chat.noMessagesYet
                font: Theme.type.bodyLarge
                color: Theme.textColors.secondary
            }
            ConversationSkeleton {
                objectName: "channelBodySkeleton"
                anchors.fill: parent
                visible: viewState.bodyState === ConversationViewState.Waiting
                isOwn: function (index) { return index % 5 === 0 }
            }
            MessagesList {
                id: messagesList
                anchors.fill: parent
                visible: viewState.bodyState === ConversationViewState.List
                opening: viewState.bodyState === ConversationViewState.Waiting
                source: viewState.cubit
                showTopic: !root.hasTopic
                focusedMessageId: composerMixin.focusedMessageId
                onReadAll: viewState.readAllInView()
                onScrollToBottom: viewState.cubit.showNewest()
                onTapQuote: (id, quote) => composerMixin.reply(id, quote === undefined ? "" : quote)
                onTapEditMessage: request => composerMixin.editMessage(request.id)
            }
            TapHandler {
                enabled: root.narrow
                onTapped: {
                    root.releaseComposerFocus()
                    viewState.hideEmojiArea()
                }
            }
        }

        ConversationFooter {
            id: footer
            width: parent.width
            height: implicitHeight
            viewState: viewState
            mixin: composerMixin
            showBanner: !root.hasTopic
        }
    }

    Component {
        id: menuComponent
        ChannelChatContextMenu {
            topicFound: root.menuTopicFound
            topicMuted: root.menuTopicMuted
            onAddToFolder: {
                ChatContextMenuOverlay.close()
                viewState.addToFolder()
            }
            onToggleTopicMute: {
                viewState.toggleTopicMute(root)
                ChatContextMenuOverlay.close()
            }
            onReadAll: {
                ChatContextMenuOverlay.close()
                viewState.readAll()
            }
            onCreateTopic: {
                ChatContextMenuOverlay.close()
                viewState.createTopic()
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
