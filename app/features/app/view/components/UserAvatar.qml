import QtQuick
import Qt5Compat.GraphicalEffects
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
    // The picture and its round mask exist only where there is a picture.
    Loader {
        id: picture
        anchors.fill: parent
        active: root.showsPicture
        sourceComponent: Item {
            readonly property bool ready: image.status === Image.Ready
            Image {
                id: image
                objectName: "avatarImage"
                anchors.fill: parent
                visible: false
                source: root.source
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                sourceSize: Qt.size(root.size * 2, root.size * 2)
            }
            OpacityMask {
                anchors.fill: parent
                visible: parent.ready
                source: image
                maskSource: disc
            }
        }
    }
}
