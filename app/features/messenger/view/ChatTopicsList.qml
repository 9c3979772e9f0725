import QtQuick
import Tavrel

// The narrow layout's topics sheet over the chat list, as wide as the screen
// minus 70 px (its host sizes and places it). A swipe toward the end side moves
// it by `dragOffset`; let go past half its width it reports `dismissed`,
// otherwise it springs back.
Rectangle {
    id: root
    // How far the finger has moved the sheet toward the end side.
    property real dragOffset: 0
    readonly property bool dragging: drag.active
    Behavior on dragOffset {
        enabled: !drag.active
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }
    property ChatListController controller: null
    property var chatId: undefined
    property var channelId: undefined
    // No bar colour when the channel has none.
    property color channelColor: "transparent"
    property bool isLoading: false
    property real bottomInset: 0
    signal dismissed()
    signal dragUpdate(real translation)

    objectName: "topics_list"
    // Gives the keys to the topics (to the first when none is current yet) and says so.
    function takeKeys() {
        if (list.currentIndex < 0 && list.count > 0)
            list.currentIndex = 0
        list.forceActiveFocus(Qt.TabFocusReason)
        // Said at once: the sheet may still be sliding in.
        if (list.activeFocus)
            Accessibility.announce(t.chatItem.topics)
    }
    color: Theme.scheme.background
    clip: true

    // The sheet takes every press, hover and wheel turn its topics leave: none reaches the chat rows under it.
    MouseArea {
        objectName: "topicsSheetBackdrop"
        anchors.fill: parent
        z: -1
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    TopicListModel {
        id: topics
        controller: root.controller
        chatId: root.chatId !== undefined && root.chatId !== null ? root.chatId : 0
        active: root.chatId !== undefined && root.chatId !== null
        limit: -1
    }

    ListView {
        id: list
        objectName: "topicsListView"
        anchors.fill: parent
        model: topics
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: t.chatItem.topics
        // The keys walk the topics with Up and Down; the current one has them.
        activeFocusOnTab: true
        keyNavigationEnabled: true
        focus: true
        delegate: MobileTopicItem {
            width: ListView.view.width
            controller: root.controller
            chatId: root.chatId
            channelId: root.channelId
            channelColor: root.channelColor
            skeleton: root.isLoading
        }
        footer: Item { width: 1; height: root.bottomInset }
    }

    DragHandler {
        id: drag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        xAxis.minimum: 0
        onTranslationChanged: {
            if (!active)
                return
            root.dragOffset = Math.max(0, translation.x)
            root.dragUpdate(root.dragOffset)
        }
        onActiveChanged: {
            if (active)
                return
            // A dismissed sheet slides on from where the finger left it.
            if (root.dragOffset > root.width / 2) {
                root.dismissed()
            } else {
                root.dragOffset = 0
                root.dragUpdate(0)
            }
        }
    }
}
