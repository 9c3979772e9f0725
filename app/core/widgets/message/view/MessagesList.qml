import QtQuick
import QtQuick.Controls
import Tavrel

// The messages of one conversation, newest at the bottom, growing upwards. The
// model decides what the list does; this view reports what the user sees.
Item {
    id: root
    objectName: "messagesList"

    // A ChatCubit or ChannelChatCubit: messages, paging and page loads.
    property var source: null
    // Without a source: the loads are these functions (each may return a
    // promise or a task to wait for) and the flags below are the placing view's.
    property var loadMorePrev: null
    property var loadMoreNext: null
    property bool isLoadingMore: false
    property bool isFoundNewestMessage: false
    property bool isFoundOldestMessage: false
    property real myUserId: -1
    // A message not yet read became more than half visible.
    signal messageVisible(real messageId)
    // After the scroll-to-bottom button: the whole conversation may be marked read.
    signal readAll()
    // First thing the scroll-to-bottom button does.
    signal scrollToBottom()
    // Reply: the message id and the selected text, or undefined.
    signal tapQuote(real messageId, var quote)
    // Edit: {id, content}.
    signal tapEditMessage(var request)
    // Escape let the keys go from the messages: the view says where they land.
    signal keysLetGo()
    // A source marks visible messages read itself unless this is off.
    property bool markReadOnVisible: true
    property bool showTopic: false
    // A list of several conversations names the conversation of its oldest message too.
    property bool nameOldestConversation: false
    property var focusedMessageId: undefined

    readonly property alias model: messagesModel
    readonly property alias listView: list
    property bool scrolling: false
    property bool initialTaken: false
    // True while the conversation loads a new first page (another topic in the same
    // view): the list opens again at its focused, first unread or newest message.
    property bool opening: false
    onOpeningChanged: {
        // The scroll-to-bottom button's reload takes the bottom itself.
        if (opening && !root._bottomAfterReplace) {
            root.initialTaken = false
            root._unsettle()
            messagesModel.reopen()
        } else {
            Qt.callLater(root._takeInitialPosition)
        }
    }
    // The floating day may show: its day's own label is out of view, no day
    // label passes under it and the conversation does not fit.
    property bool floatingDayWanted: false
    property bool _positioning: false
    // The list has settled on its opening position: only from then on does a row on
    // screen count as seen. Rows laid out before the jump, or passed on its way, were
    // never shown.
    property bool _settled: false
    function _unsettle() {
        root._settled = false
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].overHalf)
                rows[i].overHalf = false
        }
    }
    function _settle() {
        if (root._settled || !root.initialTaken)
            return
        root._settled = true
        root._scheduleVisibleCheck()
    }

    MessagesListModel {
        id: messagesModel
        source: root.source
        focusedMessageId: root.focusedMessageId === undefined || root.focusedMessageId === null ? undefined : root.focusedMessageId
        // A desktop that activates no window: a shown one is the one in use.
        windowActive: WindowActivity.activates ? root.Window.active
                      : root.Window.visibility !== Window.Hidden && root.Window.visibility !== Window.Minimized
        onMessageVisible: id => {
            root.messageVisible(id)
            if (root.source && root.markReadOnVisible)
                messagesModel.markVisible(id)
        }
        onLoadRequested: newer => root._runViewLoad(newer)
        onJumpRequested: (index, alignment) => root.jumpTo(index, alignment)
        onCountChanged: if (!root.initialTaken) Qt.callLater(root._takeInitialPosition)
    }
    Binding { when: !root.source; target: messagesModel; property: "isLoadingMore"; value: root.isLoadingMore }
    Binding { when: !root.source; target: messagesModel; property: "isFoundNewestMessage"; value: root.isFoundNewestMessage }
    Binding { when: !root.source; target: messagesModel; property: "isFoundOldestMessage"; value: root.isFoundOldestMessage }
    Binding { when: !root.source; target: messagesModel; property: "myUserId"; value: root.myUserId }
    Binding { when: !root.source; target: messagesModel; property: "canLoadNext"; value: !!root.loadMoreNext }
    Binding { when: !root.source; target: messagesModel; property: "canLoadPrev"; value: !!root.loadMorePrev }

    function _runViewLoad(newer) {
        const load = newer ? root.loadMoreNext : root.loadMorePrev
        if (!load) {
            messagesModel.finishLoad(false)
            return
        }
        let result
        try {
            result = load()
        } catch (e) {
            messagesModel.finishLoad(false)
            return
        }
        if (result instanceof Promise)
            result.then(() => messagesModel.finishLoad(true), () => messagesModel.finishLoad(false))
        else if (result && typeof result.then === "function")
            result.then(() => messagesModel.finishLoad(true))
        else
            messagesModel.finishLoad(true)
    }

    // The content position that puts row `index` at `alignment` (0: its bottom
    // edge at the viewport's bottom; 0.5: at the middle).
    function _targetContentY(index, alignment) {
        list.positionViewAtIndex(index, ListView.Contain)
        const item = list.itemAtIndex(index)
        if (!item)
            return list.contentY
        const wanted = item.y + item.height - list.height * (1 - alignment)
        const top = list.originY
        const bottom = list.originY + list.contentHeight - list.height
        if (bottom < top)
            return bottom
        return Math.max(top, Math.min(bottom, wanted))
    }
    // Rows lay out their columns at the next frame, and a reused row may still
    // have the size of the message it showed before: lay them out now.
    function _layOutRows() {
        const layOut = item => {
            const children = item.children
            for (let i = 0; i < children.length; ++i)
                layOut(children[i])
            item.ensurePolished()
        }
        layOut(list.contentItem)
        list.forceLayout()
    }
    function jumpTo(index, alignment) {
        if (index < 0 || index >= list.count)
            return
        root._opening = null
        scrollAnimation.stop()
        scrollAnimation.index = -1
        list.cancelFlick()
        list.forceLayout()
        // Rows brought in by the jump may change size once laid out; measure
        // again until the target stays.
        let target = _targetContentY(index, alignment)
        for (let pass = 0; pass < 4; ++pass) {
            list.contentY = target
            _layOutRows()
            const again = _targetContentY(index, alignment)
            const settled = Math.abs(again - target) < 0.5
            target = again
            if (settled)
                break
        }
        list.contentY = target
        root._followingNewest = root._atNewest()
        _reportPositions()
    }
    function animateTo(index) {
        if (index < 0 || index >= list.count)
            return
        root._opening = null
        list.cancelFlick()
        const from = list.contentY
        const to = _targetContentY(index, 0)
        list.contentY = from
        scrollAnimation.index = index
        scrollAnimation.tries = 0
        scrollAnimation.from = from
        scrollAnimation.to = to
        scrollAnimation.restart()
    }
    // Makes row `index` the keyboard's current one and brings it into view.
    function moveCurrent(index) {
        if (list.count === 0)
            return
        const next = Math.max(0, Math.min(list.count - 1, index))
        root._opening = null
        list.currentIndex = next
        list.positionViewAtIndex(next, ListView.Contain)
    }
    function _takeInitialPosition() {
        if (root.initialTaken || messagesModel.count === 0)
            return
        const position = messagesModel.initialPosition()
        root.initialTaken = true
        // Opening at a position is not the user scrolling.
        root._positioning = true
        if (position.index !== undefined) {
            jumpTo(position.index, position.alignment)
            // At the newest message the list follows the newest instead.
            if (position.index > 0)
                root._opening = {id: messagesModel.idAt(position.index), alignment: position.alignment}
        }
        root._positioning = false
        // Rows laid out by the jump may still move the list once (the hold puts it back):
        // it has settled after that turn of the event loop.
        Qt.callLater(root._settle)
    }
    // The row the list opened at (a first unread or focused message), kept in its place until the
    // reader moves the list: rows laid out later and a composer that grows as the page opens (a
    // kept draft) would push it, and the unread marker above it, under the composer.
    property var _opening: null
    property bool _holdScheduled: false
    function _scheduleHold() {
        if (!root._opening || root._holdScheduled)
            return
        root._holdScheduled = true
        Qt.callLater(root._holdOpening)
    }
    function _holdOpening() {
        root._holdScheduled = false
        _holdOpeningNow()
        // Held or not, the rows on screen are where they stay.
        root._scheduleVisibleCheck()
    }
    function _holdOpeningNow() {
        if (!root._opening || list.moving || scrollBar.pressed || scrollAnimation.running || root._bottomAfterReplace)
            return
        const index = messagesModel.rowOf(root._opening.id)
        if (index < 0) {
            root._opening = null
            return
        }
        const item = list.itemAtIndex(index)
        if (item) {
            const top = list.originY
            const bottom = list.originY + list.contentHeight - list.height
            const wanted = item.y + item.height - list.height * (1 - root._opening.alignment)
            const clamped = bottom < top ? bottom : Math.max(top, Math.min(bottom, wanted))
            if (Math.abs(clamped - list.contentY) < 0.5)
                return
        }
        const opening = root._opening
        const positioning = root._positioning
        root._positioning = true
        jumpTo(index, opening.alignment)
        root._positioning = positioning
        root._opening = opening
    }
    // Newest and oldest rows in the viewport; none while no row is laid out there.
    function _visibleRange() {
        if (list.count === 0)
            return {first: -1, last: -1}
        let first = list.indexAt(list.width / 2, list.contentY + list.height - 1)
        let last = list.indexAt(list.width / 2, list.contentY + 1)
        if (first < 0 && last < 0)
            return {first: -1, last: -1}
        if (first < 0)
            first = 0
        if (last < 0)
            last = list.count - 1
        return {first: first, last: last}
    }
    // The oldest row the viewport shows whole, else the oldest it shows.
    function _oldestWhole() {
        const range = _visibleRange()
        for (let i = range.last; i > range.first; --i) {
            const row = list.itemAtIndex(i)
            if (row && row.y >= list.contentY - 0.5 && row.y + row.height <= list.contentY + list.height + 0.5)
                return i
        }
        return range.last
    }
    // A taller or shorter list (the composer grows with a file) keeps what was
    // shown at its bottom, the newest message when it was there. The list view
    // itself misses the first step of an animated change.
    function _keepBottomEdge() {
        if (list.edgeHeight >= 0 && !isNaN(list.bottomEdge) && !list.moving && !scrollAnimation.running) {
            const top = list.originY
            const bottom = list.originY + list.contentHeight - list.height
            const atEnd = list.bottomEdge >= list.originY + list.contentHeight - 1
            const wanted = bottom < top || atEnd ? bottom : Math.max(top, Math.min(bottom, list.bottomEdge - list.height))
            if (Math.abs(list.contentY - wanted) > 0.5) {
                root._positioning = true
                list.contentY = wanted
                root._positioning = false
            }
        }
        list.edgeHeight = list.height
        list.bottomEdge = list.contentY + list.height
    }
    // The viewport's bottom edge is at the newest row's bottom edge.
    function _atNewest() {
        const newest = list.itemAtIndex(0)
        return !!newest && Math.abs(newest.y + newest.height - list.contentY - list.height) < 1
    }
    // Whether the reader follows the newest message: true when the last move of the list
    // (the reader's, a jump, a script's) ended at the newest row's bottom.
    property bool _followingNewest: false
    property bool _pinning: false
    // A row arriving or changing size at the bottom keeps a following reader at the newest
    // row's bottom: the list view keeps the rows above its first row still as that row
    // grows, so the growth went below the viewport. Not while the reader or an animation
    // moves the list, nor while a page load or the bottom's reload is coming.
    function _keepNewestInView() {
        if (!root._followingNewest || root._pinning || !root.initialTaken || root._bottomAfterReplace
                || list.moving || scrollBar.pressed || scrollAnimation.running || messagesModel.loading)
            return
        const newest = list.itemAtIndex(0)
        if (!newest)
            return
        const wanted = newest.y + newest.height - list.height
        if (Math.abs(list.contentY - wanted) < 0.5)
            return
        const positioning = root._positioning
        root._pinning = true
        root._positioning = true
        list.contentY = wanted
        root._positioning = positioning
        root._pinning = false
    }
    function _reportPositions() {
        const range = _visibleRange()
        messagesModel.reportPositions(range.first, range.last)
        _placeFloatingDay(range)
        _checkVisibleRows()
    }
    // Which rows show more than half of their message, for all rows at once.
    function _checkVisibleRows() {
        _visibleCheckScheduled = false
        // Not before the list settled, nor while the opening row is about to be put back.
        if (!root._settled || root._holdScheduled)
            return
        const viewTop = list.contentY
        const viewBottom = viewTop + list.height
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (row.checkVisible === undefined || !row.visible)
                continue
            // Rows out of view only drop their mark.
            if (row.y > viewBottom || row.y + row.height < viewTop) {
                if (row.overHalf)
                    row.overHalf = false
                continue
            }
            row.checkVisible(viewTop, viewBottom)
        }
    }
    property bool _visibleCheckScheduled: false
    function _scheduleVisibleCheck() {
        if (_visibleCheckScheduled)
            return
        _visibleCheckScheduled = true
        Qt.callLater(_checkVisibleRows)
    }
    function _placeFloatingDay(range) {
        root.floatingDayWanted = _floatingDayFits(range)
    }
    function _floatingDayFits(range) {
        if (list.count === 0 || range.last < 0 || list.contentHeight <= list.height)
            return false
        // The rows from the top of the viewport down past the floating label.
        const band = floatingLabel.y + floatingLabel.height + 4
        for (let i = range.last; i >= 0; --i) {
            const row = list.itemAtIndex(i)
            if (!row)
                return false
            const rowTop = row.mapToItem(list, 0, 0).y
            if (rowTop >= band)
                break
            if (!row.dayChanged)
                continue
            const top = row.dayLabelItem.mapToItem(list, 0, 0).y
            const bottom = top + row.dayLabelItem.height
            // The top day's own label on screen, or any day label under the floating one.
            if (i === range.last ? bottom > 0 : top < band)
                return false
        }
        return true
    }
    function _scrollToBottom() {
        // Without the newest messages the list is replaced first: the bottom is taken once that lands.
        // With them it only moves: a reload would open the conversation again at its first unread.
        root._bottomAfterReplace = !!root.source && !root.source.isFoundNewestMessage
        if (root._bottomAfterReplace || !root.source)
            root.scrollToBottom()
        animateTo(0)
        root.readAll()
    }
    property bool _bottomAfterReplace: false
    Connections {
        target: root.source
        ignoreUnknownSignals: true
        function onPagingChanged() {
            if (!root._bottomAfterReplace || !root.source.isFoundNewestMessage)
                return
            root._bottomAfterReplace = false
            Qt.callLater(() => root.jumpTo(0, 0))
        }
    }

    Component.onCompleted: Qt.callLater(_takeInitialPosition)

    ListView {
        id: list
        objectName: "messagesListView"
        anchors.fill: parent
        verticalLayoutDirection: ListView.BottomToTop
        model: messagesModel
        reuseItems: true
        cacheBuffer: 320
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            onPressedChanged: if (pressed) root._opening = null
        }
        property real lastContentY: 0

        // The keyboard walks the messages: Up to older, Down to newer, Home and End
        // to the ends, Enter (or the menu key, or Shift+F10) opens the message's menu,
        // Escape gives the focus back.
        activeFocusOnTab: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        currentIndex: -1
        Accessible.role: Accessible.List
        Accessible.name: t.accessibility.messageList
        // The focus also comes with a press on a row's text: the first current row
        // is one already in full view, so the list does not move under the pointer.
        onActiveFocusChanged: {
            if (activeFocus && (currentIndex < 0 || currentIndex >= count) && count > 0)
                root.moveCurrent(root._oldestWhole())
            // Keys that left from a button of the current row come back to the message itself.
            if (!activeFocus && currentItem)
                currentItem.message.focus = true
        }
        Keys.onPressed: event => {
            if (count === 0)
                return
            switch (event.key) {
            case Qt.Key_Up: root.moveCurrent(currentIndex + 1); break
            case Qt.Key_Down: root.moveCurrent(currentIndex - 1); break
            case Qt.Key_Home: root.moveCurrent(count - 1); break
            case Qt.Key_End: root.moveCurrent(0); break
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Menu:
                if (currentItem)
                    currentItem.message.openMenuFromKeyboard()
                break
            case Qt.Key_F10:
                if (!(event.modifiers & Qt.ShiftModifier))
                    return
                if (currentItem)
                    currentItem.message.openMenuFromKeyboard()
                break
            case Qt.Key_Escape:
                currentIndex = -1
                focus = false
                root.keysLetGo()
                break
            default:
                return
            }
            event.accepted = true
        }

        // The viewport's bottom edge in content coordinates, as last scrolled to.
        property real bottomEdge: NaN
        property real edgeHeight: -1
        onContentYChanged: {
            if (height === edgeHeight)
                bottomEdge = contentY + height
            const distance = lastContentY - contentY
            lastContentY = contentY
            if (distance === 0)
                return
            if (!root._pinning)
                root._followingNewest = root._atNewest()
            if (!root._positioning) {
                root.scrolling = true
                hideTimer.restart()
                // The reader's move (or a script's), not the list's own while its height changes
                // nor its rounding to whole pixels.
                if (!root._pinning && height === edgeHeight && Math.abs(distance) >= 1)
                    root._opening = null
            }
            const range = root._visibleRange()
            // Before the opening position the list moves by its own layout, not by the reader;
            // on its way to the bottom the newest page is already coming.
            if (root.initialTaken && !root._bottomAfterReplace && !root._pinning)
                messagesModel.reportScroll(distance, range.first, range.last)
            messagesModel.reportPositions(range.first, range.last)
            root._placeFloatingDay(range)
            root._checkVisibleRows()
        }
        onHeightChanged: {
            root._keepBottomEdge()
            root._scheduleHold()
            root._reportPositions()
        }
        onMovementStarted: root._opening = null
        onCountChanged: root._reportPositions()

        delegate: FocusScope {
            id: row
            required property int index
            required property real messageId
            required property string senderFullName
            required property string avatarUrl
            required property string content
            required property string subject
            required property string time
            required property bool isRead
            required property bool isStarred
            required property bool isCall
            required property string callName
            required property var reactions
            required property int messageOrder
            required property bool isNewDay
            required property bool isMyMessage
            required property bool isSelected
            required property bool isFocused
            required property bool showUnreadMarker
            required property int unreadCount
            required property bool topicChanged
            required property bool dayChanged
            required property string dayLabel
            required property string conversationTitle
            required property string accessibleName
            required property string accessibleDescription
            readonly property alias message: item
            readonly property alias dayLabelItem: inlineDay

            readonly property bool wideGap: topicChanged || dayChanged
            readonly property bool topicShown: topicChanged || (root.nameOldestConversation && index === list.count - 1)
            width: ListView.view ? ListView.view.width : 0
            // The column places the message under its separator when it lays out, so a
            // message that grows while the list moves this row settles on the next frame.
            height: rowContent.height

            // More than half of the message is in the viewport: the list checks its
            // rows once a frame, and a row that moves or resizes asks for a check.
            property bool overHalf: false
            function checkVisible(viewTop, viewBottom) {
                const top = row.y + separator.height
                const bottom = top + item.height
                const seen = Math.max(0, Math.min(bottom, viewBottom) - Math.max(top, viewTop))
                const fraction = item.height > 0 ? seen / item.height : 0
                const over = fraction > 0.5
                if (over !== overHalf)
                    messagesModel.reportVisible(index, fraction)
                overHalf = over
            }
            onYChanged: {
                if (index === 0)
                    root._keepNewestInView()
                root._scheduleHold()
                root._scheduleVisibleCheck()
            }
            onHeightChanged: {
                if (index === 0)
                    root._keepNewestInView()
                root._scheduleHold()
                root._scheduleVisibleCheck()
            }
            // The separator's pieces are in the scene only while shown, in this
            // order: most rows show none, and a hidden item still costs every frame.
            function placeSeparators() {
                const wanted = [[unreadMarker, row.showUnreadMarker], [topicSeparator, row.topicShown],
                                [inlineDay, row.dayChanged]].filter(piece => piece[1]).map(piece => piece[0])
                const placed = separator.children
                if (placed.length === wanted.length && wanted.every((piece, i) => placed[i] === piece))
                    return
                for (const piece of [unreadMarker, topicSeparator, inlineDay])
                    piece.parent = null
                for (const piece of wanted)
                    piece.parent = separator
            }
            onShowUnreadMarkerChanged: placeSeparators()
            onTopicShownChanged: placeSeparators()
            onDayChangedChanged: placeSeparators()
            Component.onCompleted: placeSeparators()
            ListView.onPooled: item.tintsAnimate = false
            ListView.onReused: {
                overHalf = false
                root._scheduleVisibleCheck()
                Qt.callLater(() => { if (item) item.tintsAnimate = true })
            }

            Column {
                id: rowContent
                width: parent.width

                // Between this message and the older one above it.
                Column {
                    id: separator
                    objectName: "messageSeparator"
                    width: parent.width
                    topPadding: row.wideGap ? 16 : 4
                    bottomPadding: row.wideGap ? 16 : 4
                    spacing: 8
                    // Most rows show none of these: each is made only while its row shows it.
                    Loader {
                        id: unreadMarker
                        active: row.showUnreadMarker
                        visible: active
                        width: separator.width - 24
                        x: 12
                        sourceComponent: UnreadMessagesMarker { count: row.unreadCount }
                    }
                    Loader {
                        id: topicSeparator
                        active: row.topicShown
                        visible: active
                        width: separator.width - 24
                        x: 12
                        sourceComponent: TopicSeparator {
                            subject: row.subject
                            conversation: row.conversationTitle
                            tabStop: row.ListView.isCurrentItem
                            onTapped: messagesModel.openChatFromMessage(row.messageId)
                        }
                    }
                    Loader {
                        id: inlineDay
                        active: row.dayChanged
                        visible: active
                        width: separator.width
                        sourceComponent: MessageDayLabel {
                            objectName: "inlineDayLabel"
                            text: row.dayLabel
                        }
                    }
                }
                MessageItem {
                    id: item
                    x: 12
                    width: parent.width - 24
                    listModel: messagesModel
                    myUserId: messagesModel.myUserId
                    isSelectMode: messagesModel.isSelectMode
                    showTopic: root.showTopic
                    onTapQuote: (id, quote) => root.tapQuote(id, quote)
                    onTapEditMessage: request => root.tapEditMessage(request)
                    messageId: row.messageId
                    senderFullName: row.senderFullName
                    avatarUrl: row.avatarUrl
                    content: row.content
                    subject: row.subject
                    time: row.time
                    isRead: row.isRead
                    isStarred: row.isStarred
                    isCall: row.isCall
                    callName: row.callName
                    reactions: row.reactions
                    messageOrder: row.messageOrder
                    isNewDay: row.isNewDay
                    isMyMessage: row.isMyMessage
                    isSelected: row.isSelected
                    isFocused: row.isFocused
                    isKeyboardCurrent: row.ListView.isCurrentItem
                    accessibleName: row.accessibleName
                    accessibleDescription: row.accessibleDescription
                    // The list hands its focus to the current row's message.
                    focus: true
                }
            }
        }
    }

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
        property int index: -1
        property int tries: 0
        // The rows laid out on the way measure other than the list guessed: go on to
        // where the row now is (the bottom's reload takes the bottom itself).
        onFinished: Qt.callLater(() => {
            if (scrollAnimation.running || root._bottomAfterReplace || list.moving || tries >= 3
                    || index < 0 || index >= list.count)
                return
            const from = list.contentY
            const to = root._targetContentY(index, 0)
            list.contentY = from
            if (Math.abs(to - from) < 0.5)
                return
            tries += 1
            scrollAnimation.from = from
            scrollAnimation.to = to
            scrollAnimation.start()
        })
    }

    LinearProgress {
        objectName: "loadingBar"
        visible: messagesModel.isLoadingMore
        anchors.top: parent.top
        width: parent.width
    }

    Timer {
        id: hideTimer
        interval: 2000
        onTriggered: root.scrolling = false
    }

    Rectangle {
        id: floatingLabel
        objectName: "floatingDayLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 12
        width: floatingText.implicitWidth + 24
        height: floatingText.implicitHeight + 10
        radius: height / 2
        color: Theme.scheme.surface
        opacity: root.scrolling && root.floatingDayWanted && messagesModel.floatingLabel !== "" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 100 } }
        Text {
            id: floatingText
            anchors.centerIn: parent
            text: messagesModel.floatingLabel
            textFormat: Text.PlainText
            font: Theme.type.labelLarge
            color: Theme.textColors.primary
        }
    }

    Rectangle {
        id: scrollButton
        objectName: "scrollToBottomButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 40
        height: 40
        radius: 12
        color: Theme.scheme.primaryContainer
        opacity: messagesModel.showScrollToBottom ? 1 : 0
        enabled: messagesModel.showScrollToBottom
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Accessible.role: Accessible.Button
        Accessible.name: t.messagesList.scrollToBottom
        Accessible.focusable: activeFocusOnTab
        Accessible.onPressAction: root._scrollToBottom()
        activeFocusOnTab: enabled
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (event.isAutoRepeat)
                return
            root._scrollToBottom()
            // The button goes: the keys go on to the messages.
            list.forceActiveFocus(Qt.TabFocusReason)
        }
        FocusRing {
            objectName: "scrollToBottomFocusRing"
            radius: scrollButton.radius + 3
            shown: scrollButton.activeFocus
        }
        SvgIcon {
            anchors.centerIn: parent
            width: 24
            height: 24
            name: "arrow_downward"
            color: Theme.scheme.onPrimaryContainer
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root._scrollToBottom()
        }
    }
}
