import QtQuick
import Tavrel

// "Members" with the add button: a small spinner while the members or every user load.
Item {
    id: root
    required property ChannelInfoModel info
    implicitHeight: 40

    Text {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: t.info.members
        font.family: Theme.fontFamily
        font.pixelSize: 16
        font.weight: Font.Medium
        color: Theme.scheme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    CircularProgress {
        objectName: "channelInfoAddBusy"
        visible: root.info.isUsersLoading || (!root.info.membersReady && !root.info.membersFailed)
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        strokeWidth: 2
    }
    IconButton {
        id: add
        objectName: "channelInfoAdd"
        // The dialog lists who is not a member yet: it waits for the members.
        visible: root.info.membersReady && !root.info.isUsersLoading
        enabled: visible
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        iconName: "person_add"
        iconSize: 25
        iconColor: Theme.iconColors.primary
        toolTip: t.info.addMembers
        onClicked: root.info.addSubscriber(add)
    }
}
