import QtQuick
import Tavrel

// The unread counter: nothing below 1, "999+" from 1000; grey when muted.
// Screen readers hear the count in the name of the row it sits in.
Rectangle {
    id: root
    property int count: 0
    property bool muted: false
    readonly property string label: ViewSupport.unreadBadgeLabel(count)

    visible: label !== ""
    implicitWidth: visible ? Math.max(implicitHeight, text.implicitWidth + 12) : 0
    implicitHeight: visible ? text.implicitHeight + 2 : 0
    width: implicitWidth
    height: implicitHeight
    radius: 999
    color: muted ? Theme.noticeColors.mutedBadge : Theme.noticeColors.unmutedBadge
    Accessible.ignored: true

    Text {
        id: text
        objectName: "unreadBadgeText"
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Theme.type.labelSmall.weight
        color: Theme.noticeColors.badgeText
    }
}
