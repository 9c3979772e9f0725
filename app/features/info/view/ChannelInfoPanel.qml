import QtQuick
import QtQuick.Controls
import Tavrel

// The channel and its members inside the wide info panel, with a navigator of
// its own: the members page, and a member's details pushed over it.
Rectangle {
    id: root
    objectName: "channelInfoPanel"
    property ChannelMembersInfoCubit membersCubit: null
    readonly property alias info: channelInfo
    readonly property alias pages: pages
    signal closeRequested()

    color: Theme.scheme.surface
    radius: 12
    clip: true

    ChannelInfoModel {
        id: channelInfo
        followsChannel: true
        membersCubit: root.membersCubit
    }

    function openMember(userId) {
        pages.push(detailsPage, {member: channelInfo.memberAt(userId)})
    }

    StackView {
        id: pages
        anchors.fill: parent
        initialItem: membersPage
        // A member opened by keys takes them on its page's first control; back, they are on the member again.
        Component.onCompleted: Accessibility.followPages(pages)
    }

    Component {
        id: membersPage
        Rectangle {
            objectName: "channelMembersPage"
            color: Theme.scheme.surface
            radius: 12

            PanelBar {
                id: bar
                width: parent.width
                title: t.info.channelInformation
                closeName: "channelInfoClose"
                onCloseRequested: root.closeRequested()
            }
            ChannelHeader {
                id: header
                anchors.top: bar.bottom
                x: 16
                width: parent.width - 32
                title: channelInfo.title
                memberCount: channelInfo.memberCount
            }
            MembersHeading {
                id: heading
                anchors.top: header.bottom
                anchors.topMargin: 12
                x: 16
                width: parent.width - 32
                info: channelInfo
            }
            MemberList {
                anchors.top: heading.bottom
                anchors.topMargin: 4
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                x: 12
                width: parent.width - 24
                info: channelInfo
                onMemberTapped: (userId) => root.openMember(userId)
            }
        }
    }
    Component {
        id: detailsPage
        Rectangle {
            id: page
            objectName: "channelMemberDetailsPanelPage"
            property var member
            color: Theme.scheme.surface
            radius: 12

            MemberDetailsModel {
                id: details
                member: page.member
            }
            PanelBar {
                id: detailsBar
                width: parent.width
                title: t.info.personalInformation
                closeName: "memberDetailsClose"
                backName: "memberDetailsBack"
                onBackRequested: if (pages.depth > 1) pages.pop()
                onCloseRequested: root.closeRequested()
            }
            ChannelMemberDetails {
                anchors.top: detailsBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                details: details
            }
        }
    }
}
