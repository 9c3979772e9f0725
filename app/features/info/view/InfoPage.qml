import QtQuick
import Tavrel

// The narrow information page: the channel's, else the direct-chat partner's.
// Its members holder lives as long as the page.
Loader {
    id: page
    property string screenName: "InfoPage"
    property bool isChannel: false
    readonly property ChannelMembersInfoCubit membersCubit: isChannel ? members.cubit : null

    ChannelMembersScope {
        id: members
    }
    Component.onCompleted: {
        if (isChannel) setSource("ChannelInfoPage.qml", {membersCubit: members.cubit})
        else setSource("PrivateInfoPage.qml")
    }
}
