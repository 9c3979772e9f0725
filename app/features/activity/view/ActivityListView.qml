import QtQuick
import Tavrel
import Tavrel.Navigation

// Messages from every conversation that match one list: the badge and title,
// placeholder rows while the first page loads, then the messages (older pages
// on scrolling up) or the empty text.
Rectangle {
    id: root
    objectName: "activityListView"
    property string screenName
    property int kind: ActivityViewState.Starred
    property string title
    property string emptyText
    property color badgeColor
    property string badgeIcon
    property bool showTopic: false
    // The list holder and the profile; the page's own when not given.
    property ActivityListCubit cubit: null
    property QtObject profile: null
    readonly property alias viewState: viewState
    readonly property alias messagesList: messagesList
    color: Theme.style.scaffoldBackground
    // The window strip above the page takes the bar's colour.
    readonly property color stripColor: bar.color

    ActivityViewState {
        id: viewState
        kind: root.kind
        cubit: root.cubit
        profile: root.profile
        listModel: messagesList.model
    }

    TavrelAppBar {
        id: bar
        width: parent.width
        centerTitle: true
        canGoBack: Router.canPop
        onBackRequested: Router.pop()
        Row {
            spacing: 12
            Rectangle {
                objectName: "activityBadge"
                width: 30
                height: 30
                radius: 15
                color: root.badgeColor
                SvgIcon {
                    anchors.fill: parent
                    anchors.margins: 3
                    name: root.badgeIcon
                    color: "white"
                }
            }
            Text {
                objectName: "activityTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right

        // Placeholder rows, the newest at the bottom as the list will be.
        Item {
            objectName: "activitySkeleton"
            visible: viewState.loading
            anchors.fill: parent
            clip: true
            Column {
                id: skeletonRows
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.bottomMargin: 12
                spacing: 12
                Repeater {
                    model: viewState.loading ? 20 : 0
                    MessageItem {
                        required property int index
                        readonly property var fake: viewState.placeholder(isMyMessage)
                        objectName: "skeletonRow_" + index
                        width: skeletonRows.width
                        isSkeleton: true
                        messageOrder: 0
                        isMyMessage: index % 5 === 0
                        myUserId: viewState.ownUserId
                        messageId: -1
                        senderFullName: fake.senderFullName
                        content: fake.content
                    }
                }
            }
        }

        MessagesList {
            id: messagesList
            anchors.fill: parent
            visible: !viewState.loading && !root.isEmpty
            loadMorePrev: viewState.loadMore
            isLoadingMore: viewState.cubit ? viewState.cubit.isLoadingMore : false
            isFoundNewestMessage: true
            isFoundOldestMessage: false
            markReadOnVisible: false
            myUserId: viewState.ownUserId
            showTopic: root.showTopic
            nameOldestConversation: !root.showTopic
        }

        Text {
            objectName: "activityEmpty"
            visible: !viewState.loading && root.isEmpty
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.emptyText
            textFormat: Text.PlainText
            font: Theme.type.bodyLarge
            color: Theme.textColors.secondary
        }
    }

    readonly property bool isEmpty: viewState.cubit ? viewState.cubit.isEmpty : true
}
