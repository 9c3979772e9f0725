import QtQuick
import Tavrel

// "# topic" between two dividers where the topic changes (a direct message's
// people where it has none); a tap opens the conversation.
Item {
    id: root
    objectName: "topicSeparator"
    property string subject
    // A direct message's people, named where it has no topic.
    property string conversation
    // In a list walked by arrows: a Tab stop only in the current row.
    property alias tabStop: tap.tabStop
    signal tapped()
    implicitHeight: tap.height

    Rectangle {
        anchors.left: parent.left
        anchors.right: tap.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.style.divider
    }
    TapEffectIcon {
        id: tap
        anchors.horizontalCenter: parent.horizontalCenter
        padding: 4
        accessibleName: label.text
        Text {
            id: label
            text: root.subject !== "" || root.conversation === "" ? "# " + root.subject : root.conversation
            textFormat: Text.PlainText
            font.family: Theme.type.labelMedium.family
            font.weight: Theme.type.labelMedium.weight
            font.pixelSize: 12
            color: Theme.style.primaryText
        }
        onTapped: root.tapped()
    }
    Rectangle {
        anchors.left: tap.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: Theme.style.divider
    }
}
