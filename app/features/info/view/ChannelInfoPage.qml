import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// The channel and its members as the narrow "channel_info" page.
Rectangle {
    id: root
    objectName: "channelInfoPage"
    property ChannelMembersInfoCubit membersCubit: null
    readonly property alias info: channelInfo
    color: Theme.style.scaffoldBackground

    ChannelInfoModel {
        id: channelInfo
        topicTitle: true
        membersCubit: root.membersCubit
    }

    AppBarContainer {
        id: bar
        width: parent.width
        TavrelAppBar {
            width: parent.width
            radius: 0
            canGoBack: Router.canPop
            onBackRequested: Router.pop()
            Text {
                text: t.info.channelInformation
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            ChannelHeader {
                width: parent.width
                singleLine: false
                title: channelInfo.title
                memberCount: channelInfo.memberCount
            }
            MembersHeading {
                width: parent.width
                info: channelInfo
            }
            MemberList {
                width: parent.width
                height: 400
                info: channelInfo
                onMemberTapped: (userId) => channelInfo.openMemberDetails(userId)
            }
        }
    }
}
