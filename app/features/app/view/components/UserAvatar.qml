import QtQuick
import Tavrel

// A round avatar: the picture at `avatarUrl` (relative paths are on the selected
// organization's server) on grey, or `fallbackIcon` on `backgroundColor`.
Item {
    id: root
    property string avatarUrl: ""
    property real size: 40
    property color backgroundColor: Theme.scheme.primaryContainer
    property string fallbackIcon: "account_circle"
    property color fallbackIconColor: Theme.scheme.onPrimaryContainer
    readonly property url source: ViewSupport.avatarUrl(avatarUrl)
    readonly property bool showsPicture: source.toString() !== ""

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: root.showsPicture ? "#EEEEEE" : root.backgroundColor
    }
    SvgIcon {
        visible: !root.showsPicture || !picture.item || !picture.item.ready
        anchors.centerIn: parent
        width: root.size * 0.6
        height: root.size * 0.6
        name: root.fallbackIcon
        color: root.showsPicture ? "#9E9E9E" : root.fallbackIconColor
    }
    // The picture, already cut to a disc, exists only where there is one.
    Loader {
        id: picture
        anchors.fill: parent
        active: root.showsPicture
        sourceComponent: Image {
            readonly property bool ready: status === Image.Ready
            objectName: "avatarImage"
            visible: ready
            source: ViewSupport.roundAvatarUrl(root.avatarUrl)
            asynchronous: true
            sourceSize: Qt.size(root.size * 2, root.size * 2)
        }
    }
}
