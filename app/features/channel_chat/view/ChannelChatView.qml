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
    readonly property alias messageController: messageController
    readonly property bool hasTopic: topicName !== null && topicName !== undefined

    signal backRequested()

    focus: true

    // Whether the focused item is a field that takes text.
    function isTextInputFocused() {
        var item = Window.activeFocusItem
        return item !== null && item !== undefined && item.cursorPosition !== undefined && item.readOnly !== true
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            viewState.escape()
            event.accepted = true
        } else if (event.key === Qt.Key_N && (event.modifiers & Qt.ShiftModifier)) {
            viewState.nextUnreadTopic(root.isTextInputFocused(), event.modifiers, root.narrow)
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
        // TODO: SelectFoldersDialog, MuteCubit and CreateTopicDialog answer these once they exist.
        onTopicSwitched: messageController.clear()
        onChannelSwitched: messageController.clear()
    }

    // A changed channel or topic is followed once both inputs have settled.
    function applyInputs() { viewState.applyInputs() }
    onChannelIdChanged: Qt.callLater(root.applyInputs)
    onTopicNameChanged: Qt.callLater(root.applyInputs)

    ChatTextEditingController {
        id: messageController
    }

    Component.onCompleted: {
        viewState.setUp()
        root.forceActiveFocus()
        if (footer.composer.visible)
            footer.composer.field.forceActiveFocus()
    }

    // The meeting link of a new call; "" without a meeting server.
    // TODO: ChatWidgetMixin.createCall, once the composer behaviour exists.
    property var createCall: function () { return "" }

    function startCall() {
        var link = root.createCall()
        if (link === "")
            return
        if (root.narrow)
            Router.pushNamed("/call", {}, link)
        else if (Holders.callCubit)
            Holders.callCubit.openCall("", link)
        if (viewState.cubit)
            viewState.cubit.send(link, viewState.channelId, root.topicName)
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
        menu.topicFound = model.topicFound
        menu.topicMuted = model.topicMuted
        menu.popupAt(scenePosition)
    }

    function sendMessage() {
        var text = messageController.text
        messageController.clear()
        if (viewState.cubit && viewState.channelLoaded)
            viewState.cubit.send(text, viewState.channelId, root.topicName)
        footer.composer.field.forceActiveFocus()
    }

    Column {
        anchors.fill: parent

        Item {
            id: barSlot
            width: parent.width
            height: root.narrow ? 76 : 56

            ConversationAppBar {
                anchors.fill: parent
                visible: !viewState.isSelectMode
                narrow: root.narrow
                infoPanel: root.infoPanel
                onBackRequested: root.backRequested()
                onMenuRequested: position => root.openContextMenu(position)
                onCallRequested: root.startCall()
                onInfoRequested: if (root.infoToggle) root.infoToggle()

                ChannelTitleSlot {
                    anchors.fill: parent
                    narrow: root.narrow
                    loading: !viewState.channelLoaded
                    channelName: viewState.channelName
                    topicName: root.topicName
                    subscriberCount: viewState.subscriberCount
                    onTapped: if (root.infoToggle) root.infoToggle()
                }
            }
            // TODO: MessagesSelectAppBar with the number of selected messages, once it exists.
            Item {
                objectName: "selectAppBarSlot"
                anchors.fill: parent
                visible: viewState.isSelectMode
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
            MessagesListSlot {
                anchors.fill: parent
                visible: viewState.bodyState === ConversationViewState.List
                viewState: viewState
                cubit: viewState.cubit
                showTopic: !root.hasTopic
                onReadAll: viewState.readAllInView()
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
            narrow: root.narrow
            windowWidth: root.windowWidth
            controller: messageController
            cubit: viewState.cubit
            showBanner: !root.hasTopic
            onSend: root.sendMessage()
        }
    }

    ChannelChatContextMenu {
        id: menu
        onAddToFolder: {
            menu.close()
            viewState.addToFolder()
        }
        onToggleTopicMute: {
            viewState.toggleTopicMute()
            menu.close()
        }
        onReadAll: {
            menu.close()
            viewState.readAll()
        }
        onCreateTopic: {
            menu.close()
            viewState.createTopic()
        }
    }

    UploadErrorSnackBar {
        id: uploadError
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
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
