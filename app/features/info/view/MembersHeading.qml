import QtQuick
import Tavrel

// "Members" with the add button: a small spinner while every user loads.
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
        visible: root.info.isUsersLoading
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
        visible: !root.info.isUsersLoading
        enabled: !root.info.isUsersLoading
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        iconName: "person_add"
        iconSize: 25
        iconColor: Theme.iconColors.primary
        toolTip: t.info.addMembers
        onClicked: root.info.addSubscriber(add)
    }
}
