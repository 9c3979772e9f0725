import QtQuick
import Tavrel

// The channel's members: a spinner until they are loaded for the channel shown,
// the error with a retry when the load failed, else one row per member.
Item {
    id: root
    required property ChannelInfoModel info
    signal memberTapped(var userId)

    AppProgressIndicator {
        objectName: "channelMembersProgress"
        anchors.centerIn: parent
        visible: !root.info.membersReady && !root.info.membersFailed
    }
    Column {
        objectName: "channelMembersError"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 8
        visible: root.info.membersFailed
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.info.membersError
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.scheme.error
        }
        TextButton {
            objectName: "channelMembersRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: t.info.retry
            onClicked: root.info.retry()
        }
    }
    ListView {
        id: list
        objectName: "channelMembersList"
        anchors.fill: parent
        visible: root.info.membersReady
        clip: true
        spacing: 4
        boundsBehavior: Flickable.StopAtBounds
        model: root.info.membersCubit ? root.info.membersCubit.members : null
        Accessible.role: Accessible.List
        Accessible.name: t.info.members
        delegate: MemberItem {
            required property var model
            objectName: "channelMember_" + model.userId
            width: list.width
            fullName: model.fullName
            avatarUrl: model.avatarUrl
            presenceText: root.info.presenceText(model.isBot, model.presence, model.presenceTimestamp)
            onClicked: root.memberTapped(model.userId)
        }
    }
}
