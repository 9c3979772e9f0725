import QtQuick
import Tavrel

// Where the channel's title goes: the name ("Channel name" while none is
// loaded), the topic and the subscriber count; a skeleton until the channel loads.
// TODO: ChannelAppBarTitle once the conversation bars exist.
Item {
    id: root
    objectName: "channelTitle"
    property bool loading: true
    property string channelName: ""
    property var topicName: null
    property int subscriberCount: 0
    property bool narrow: false
    signal tapped()

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        opacity: root.loading ? 0.45 : 1
        Text {
            objectName: "channelTitleName"
            width: parent.width
            text: "#" + (root.channelName !== "" ? root.channelName : t.channel.channelName)
                  + (root.topicName !== null && root.topicName !== undefined ? " › " + root.topicName : "")
            font.family: Theme.fontFamily
            font.pixelSize: root.narrow ? 14 : 16
            font.weight: Theme.type.labelLarge.weight
            color: Theme.textColors.primary
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            text: t.group.membersCount(String(root.subscriberCount))
            font: Theme.type.bodySmall
            color: Theme.textColors.secondary
            elide: Text.ElideRight
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
