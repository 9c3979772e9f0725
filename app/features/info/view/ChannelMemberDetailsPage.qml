import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// A channel member's personal information as the narrow "member/:userId" page.
// Reached without the member, it looks the user up by the id.
Rectangle {
    id: root
    objectName: "channelMemberDetailsPage"
    property var userId: -1
    property var member
    readonly property alias details: details
    color: Theme.style.scaffoldBackground

    MemberDetailsModel {
        id: details
        member: root.member
        userId: Number(root.userId)
        // The channel page below keeps the loaded members.
        membersCubit: {
            const view = root.StackView.view
            const below = view && root.StackView.index > 0 ? view.get(root.StackView.index - 1, StackView.DontLoad) : null
            return below && below.membersCubit !== undefined ? below.membersCubit : null
        }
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
                text: t.info.personalInformation
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }
    ChannelMemberDetails {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        details: details
    }
}
