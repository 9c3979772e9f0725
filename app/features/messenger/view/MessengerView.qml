import QtQuick
import QtQuick.Layouts
import Tavrel
import "../../info_panel/view"
import "../../create_chat/view"
import "folders"

// The home screen. Wide: the folder rail, the chat-list pane (app bar, my
// activity, chats, call panel), the right pane and the info panel. Narrow:
// the chat-list pane alone, with folder tabs and the topics sheet.
Rectangle {
    id: root
    objectName: "messengerView"
    color: Theme.scheme.background

    readonly property alias viewState: view
    readonly property alias appBar: appBar
    // The home given the keys as a whole hands them to its chats.
    readonly property Item firstFocus: chatList

    MessengerViewState {
        id: view
        windowWidth: root.Window.width > 0 ? root.Window.width : root.width
        onSearchFieldCleared: appBar.searchField.clear()
        onConversationFocusRequested: if (rightPane.item) rightPane.item.forceActiveFocus()
    }
    ChatListController {
        id: chatListController
    }
    MyActivityState {
        id: activityState
        windowWidth: view.windowWidth
    }

    // The search row's value: 220 ms, ease-out cubic in, ease-in cubic out.
    property real searchBarValue: view.isSearchVisible ? 1 : 0
    Behavior on searchBarValue {
        NumberAnimation { duration: 220; easing.type: view.isSearchVisible ? Easing.OutCubic : Easing.InCubic }
    }

    // Back action: closes the topics sheet instead of leaving.
    Keys.onBackPressed: event => { event.accepted = view.handleBack() }
    Keys.onEscapePressed: event => { event.accepted = view.handleBack() }

    AppProgressIndicator {
        id: progress
        objectName: "messengerProgress"
        anchors.centerIn: parent
        visible: !view.ready && !view.showsNoAnswer
    }

    // The selected organization's connection is not up yet: say what the spinner waits for.
    Text {
        objectName: "messengerConnecting"
        visible: progress.visible && view.showsConnecting
        anchors.top: progress.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        text: t.messengerView.connecting
        font: Theme.type.bodyMedium
        color: Theme.textColors.secondary
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: view.ready || view.showsNoAnswer

        MessengerFolderRail {
            objectName: "folderRail"
            visible: view.wide
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            folders: folderState.model
            selectedFolderIndex: view.selectedFolderIndex
            onSelectFolder: index => view.selectFolder(index)
            onCreateFolder: root.createNewFolder()
            onEditFolder: uuid => root.editFolder(uuid)
            onOrderPinning: index => view.handleOrderPinning(index)
            onDeleteFolder: uuid => root.handleFolderDelete(uuid)
        }

        // The chat-list pane.
        Rectangle {
            id: listPane
            objectName: "listPane"
            Layout.fillHeight: true
            Layout.preferredWidth: view.wide ? Math.min(315, root.width) : root.width
            Layout.maximumWidth: view.wide ? 315 : root.width
            color: view.wide ? Theme.scheme.surface : Theme.scheme.background
            radius: view.wide ? 12 : 0
            clip: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                MessengerAppBar {
                    id: appBar
                    Layout.fillWidth: true
                    radius: listPane.radius
                    isWide: view.wide
                    searchBarValue: root.searchBarValue
                    folders: folderState.model
                    selectedFolderIndex: view.selectedFolderIndex
                    isPinOrdering: view.isPinOrdering
                    isSavingPinOrder: view.isSavingPinOrder
                    isSearchVisible: view.isSearchVisible
                    isTopicsOpen: view.isTopicsOpen
                    topicsDismissProgress: view.topicsDismissProgress
                    searchQuery: view.searchQuery
                    titleKind: view.titleKind
                    titleText: view.titleText
                    showSpinner: view.showTitleSpinner
                    leadingIsBack: view.leadingIsBack
                    leadingTurn: view.leadingTurn
                    onSelectFolder: index => view.selectFolder(index)
                    onCreateFolder: root.createNewFolder()
                    onEditFolder: uuid => root.editFolder(uuid)
                    onDeleteFolder: uuid => root.handleFolderDelete(uuid)
                    onOrderPinning: index => view.handleOrderPinning(index)
                    onSavePinOrder: view.savePinnedChatOrder()
                    onCloseTopics: view.closeTopics()
                    onOpenDrawer: root.openShellDrawer()
                    onClearSearch: view.clearSearch()
                    onSearchChanged: text => view.onSearchChanged(text)
                    onCreateChat: position => root.openCreateChatMenu(position)
                }

                MyActivityDesktopSection {
                    objectName: "myActivityDesktopSection"
                    visible: view.wide
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    activity: activityState
                }

                // The chat area.
                Item {
                    id: chatArea
                    objectName: "chatArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true

                    PinnedChatsSection {
                        id: pinnedSection
                        anchors.fill: parent
                        cubit: Holders.messengerCubit
                        isPinOrdering: view.isPinOrdering
                        // Narrow, the list starts right under the tab strip's line.
                        topInset: view.wide ? 0 : 8
                        leftInset: 8
                        rightInset: 8
                        bottomInset: 8
                        onPinnedOrderChanged: updates => view.setPendingPinOrder(updates)

                    MessengerChatListView {
                        id: chatList
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        topMargin: pinnedSection.topInset
                        bottomMargin: 8
                        controller: chatListController
                        isTopicsOpen: view.isTopicsOpen
                        onChatTap: chatId => {
                            const sheetOpen = topicsSheet.open
                            view.chatTapped(chatId)
                            // A channel asked for by its row while the sheet stays open: its topics take
                            // the keys, as when the sheet opens.
                            const row = chatList.currentItem
                            if (sheetOpen && topicsSheet.open && topicsSheet.item && chatList.activeFocus
                                    && row && row.chatId === chatId && row.isChannel)
                                topicsSheet.item.takeKeys()
                        }
                        // Only the user's own scrolling moves the search row.
                        property real lastContentY: 0
                        onContentYChanged: {
                            if (moving || dragging || flicking) view.onUserScroll(contentY - lastContentY)
                            lastContentY = contentY
                        }
                        Keys.onBackPressed: event => { event.accepted = view.handleBack() }
                    }
                    }

                    Text {
                        objectName: "folderIsEmpty"
                        visible: view.isListEmpty && !keyringBanner.visible && !noAnswer.visible
                        anchors.top: parent.top
                        anchors.topMargin: 20
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width - 32
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: t.messengerView.folderIsEmpty
                        font: Theme.type.bodyMedium
                        color: Theme.textColors.secondary
                    }

                    // The stored credentials cannot be read now: the chats wait for the keyring.
                    Column {
                        id: keyringBanner
                        objectName: "keyringLockedBanner"
                        visible: Holders.authCubit !== null && Holders.authCubit.keyringLocked
                        anchors.top: parent.top
                        anchors.topMargin: 20
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width - 32
                        spacing: 12

                        Text {
                            objectName: "keyringLockedText"
                            width: parent.width
                            // Read out before its Retry, which says nothing of why.
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: t.localData.keyringLocked
                            font: Theme.type.bodyMedium
                            color: Theme.textColors.primary
                        }

                        ElevatedButton {
                            objectName: "keyringRetry"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: t.localData.keyringRetry
                            onClicked: Holders.authCubit.retryKeyring()
                        }
                    }

                    // The server gave no answer: the reason and a way to ask again, never an empty list as if true.
                    Column {
                        id: noAnswer
                        objectName: "noAnswerBanner"
                        visible: view.showsNoAnswer && !keyringBanner.visible
                        anchors.top: parent.top
                        anchors.topMargin: 20
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width - 32
                        spacing: 12

                        Text {
                            objectName: "noAnswerText"
                            width: parent.width
                            // Read out before its Retry, which says nothing of why.
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: t.auth.linkUnreachable
                            font: Theme.type.bodyMedium
                            color: Theme.textColors.primary
                        }

                        ElevatedButton {
                            objectName: "noAnswerRetry"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: t.messengerView.retry
                            onClicked: view.retry()
                        }
                    }

                    AppDivider {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                    }

                    // The topics sheet (narrow), sliding in from the right over 200 ms. As wide as
                    // the screen minus 70 px, so the channel strip and its marker stay in sight;
                    // a swipe moves it with the finger.
                    Loader {
                        id: topicsSheet
                        objectName: "topicsSheet"
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        width: Math.max(0, (Window.width > 0 ? Window.width : parent.width) - 70)
                        readonly property bool open: !view.wide && view.isTopicsOpen
                        property real slide: open ? 0 : 1
                        Behavior on slide { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                        readonly property real dragOffset: item ? item.dragOffset : 0
                        x: parent.width - width + Math.max(slide * width, dragOffset)
                        // The keys go with the sheet: into it when it opens from the chat list, back
                        // to the chat list when it closes with them inside.
                        onOpenChanged: {
                            if (open && item) {
                                item.dragOffset = 0
                                if (chatList.activeFocus) item.takeKeys()
                            } else if (!open && item && item.activeFocus) {
                                chatList.forceActiveFocus()
                            }
                        }
                        onLoaded: if (open && chatList.activeFocus) item.takeKeys()
                        active: open || slide < 1
                        visible: active
                        sourceComponent: ChatTopicsList {
                            controller: chatListController
                            chatId: view.selectedChatId >= 0 ? view.selectedChatId : undefined
                            channelId: view.selectedChannelId
                            channelColor: view.selectedChatColor !== undefined ? view.selectedChatColor : "transparent"
                            isLoading: !view.selectedChatHasTopics
                            bottomInset: view.isSearchVisible ? 350 : 300
                            onDismissed: view.topicsDismissed()
                            onDragUpdate: translation => view.setTopicsDismissProgress(width > 0 ? translation / width : 0)
                        }
                    }
                }

                ActiveCallPanel {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    readonly property var call: Holders.callCubit
                    isCallActive: call !== null && call.isCallActive
                    meetLocationName: call !== null ? call.meetLocationName : ""
                    onReturnToCall: view.returnToCall()
                    onReportDockRect: rect => view.reportCallDockRect(rect)
                    onClearDockRect: view.clearDockRectIfNeeded()
                }
            }
        }

        // The right pane (wide).
        Item {
            visible: view.wide
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4

            Loader {
                id: rightPane
                objectName: "rightPane"
                anchors.fill: parent
                property string key: ""
                readonly property var sources: ({
                    starred: "../../activity/view/Starred.qml",
                    mentions: "../../activity/view/Mentions.qml",
                    reactions: "../../activity/view/Reactions.qml",
                    drafts: "../../drafts/view/Drafts.qml",
                    chat: "../../chat/view/Chat.qml",
                    channelChat: "../../channel_chat/view/ChannelChat.qml"
                })

                // A new key makes a new page; the same key updates the page in place.
                function follow() {
                    if (!view.wide) {
                        if (key !== "") { key = ""; source = "" }
                        return
                    }
                    const pane = view.rightPane
                    const nextKey = view.pageKey
                    if (nextKey !== key) {
                        const hadFocus = holdsFocus()
                        key = nextKey
                        source = ""
                        if (sources[pane]) setSource(Qt.resolvedUrl(sources[pane]), view.pageProperties)
                        // A chat closed from the keyboard (Escape) leaves the keys on the chat list.
                        else if (hadFocus) chatList.forceActiveFocus()
                        return
                    }
                    if (!item) return
                    const props = view.pageProperties
                    for (const name in props) {
                        if (item[name] !== props[name]) item[name] = props[name]
                    }
                }
                function holdsFocus() {
                    for (let at = Window.activeFocusItem; at; at = at.parent) {
                        if (at === rightPane)
                            return true
                    }
                    return false
                }
                Component.onCompleted: follow()
                Connections {
                    target: view
                    function onViewChanged() { rightPane.follow() }
                    function onLayoutChanged() { rightPane.follow() }
                }
                onLoaded: {
                    if (!item) return
                    // The conversation pages' info toggles.
                    if (item.dmInfoToggled) item.dmInfoToggled.connect(view.toggleDmInfo)
                    if (item.channelInfoToggled) item.channelInfoToggled.connect(view.toggleChannelInfo)
                    if (item.infoToggle !== undefined)
                        item.infoToggle = view.rightPane === "channelChat"
                            ? function () { view.toggleChannelInfo() } : function () { view.toggleDmInfo() }
                }
            }

            Text {
                objectName: "selectAnyChat"
                visible: view.wide && view.rightPane === "none"
                anchors.centerIn: parent
                text: t.messengerView.selectAnyChat
                font: Theme.type.bodyLarge
                color: Theme.textColors.secondary
            }
        }

        // The info panel (wide): 0 or 315 px, animated over 300 ms.
        Item {
            id: infoPanelBox
            objectName: "infoPanelBox"
            visible: view.wide && view.infoPanelShown
            Layout.fillHeight: true
            property real panelWidth: view.infoPanelOpen ? 315 : 0
            Behavior on panelWidth { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            Layout.preferredWidth: panelWidth
            clip: true
            InfoPanel {
                width: 315
                height: parent.height
                onCloseRequested: view.closeInfoPanel()
            }
        }
    }

    MessengerFolders {
        id: folderState
        cubit: Holders.messengerCubit
    }

    // The folder dialogs close themselves once their operation is done.
    function createNewFolder() { FolderDialogs.openCreateFolder(root) }
    function editFolder(uuid) { FolderDialogs.openEditFolder(root, uuid) }
    function handleFolderDelete(uuid) { FolderDialogs.openDeleteFolder(root, uuid) }

    // The navigation shell around the screen owns the drawer.
    function openShellDrawer() {
        for (let p = root.parent; p; p = p.parent) {
            if (p.openDrawer !== undefined) { p.openDrawer(); return }
        }
    }

    // The create-chat menu, placed for a tap at a scene position.
    property var createChatMenu: null
    function openCreateChatMenu(position) {
        closeCreateChatMenu()
        const overlay = root.Window.contentItem
        if (!overlay || overlay.width <= 0) return
        const at = overlay.mapFromItem(null, position.x, position.y)
        const place = view.createChatMenuAt(at.x, at.y, overlay.width, overlay.height)
        root.createChatMenu = createChatMenuComponent.createObject(overlay, {
            leftOffset: place.left,
            topOffset: place.opensDown ? place.top : undefined,
            bottomOffset: place.opensDown ? undefined : place.bottom,
            origin: place.opensDown ? Item.TopLeft : Item.BottomLeft
        })
    }
    function closeCreateChatMenu() {
        if (root.createChatMenu) {
            // The keys go back to the create-chat button now, before an entry's dialog
            // opens and notes where they were.
            root.createChatMenu.giveFocusBack()
            root.createChatMenu.destroy()
            root.createChatMenu = null
        }
    }
    Component.onDestruction: closeCreateChatMenu()
    Component {
        id: createChatMenuComponent
        AnimatedOverlay {
            id: menu
            objectName: "createChatMenu"
            // The keys start on its first entry; Up and Down walk the entries.
            isMenu: true
            onClosed: root.closeCreateChatMenu()
            Item {
                objectName: "createChatMenuCard"
                width: 260
                height: menuContent.height + 16
                CreateChatMenu {
                    id: menuContent
                    y: 8
                    width: parent.width
                    selfUserId: view.selfUserId
                    onClose: root.closeCreateChatMenu()
                }
            }
        }
    }
}
