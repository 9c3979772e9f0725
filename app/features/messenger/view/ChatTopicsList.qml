import QtQuick
import Tavrel

// The narrow layout's topics sheet over the chat list, as wide as the screen
// minus 70 px. Swiped toward the end side it reports `dismissed`.
Rectangle {
    id: root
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
    color: Theme.scheme.background
    clip: true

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
        onTranslationChanged: root.dragUpdate(Math.max(0, translation.x))
        onActiveChanged: {
            if (!active && translation.x > root.width / 3)
                root.dismissed()
            else if (!active)
                root.dragUpdate(0)
        }
    }
}
