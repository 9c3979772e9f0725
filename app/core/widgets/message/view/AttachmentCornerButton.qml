import QtQuick
import Tavrel

// The small button in a tile's top right corner.
TapEffectIcon {
    id: root
    property string iconName: "close"
    property color iconColor: Theme.scheme.onSurfaceVariant

    anchors.top: parent.top
    anchors.right: parent.right
    anchors.margins: 4
    width: 22
    height: 22

    Item {
        width: 22
        height: 22
        // Shadow: 6 % of the shadow colour, 2 px down, soft.
        Rectangle {
            x: -1
            y: 1
            width: 24
            height: 24
            radius: 11
            color: Qt.alpha(Theme.scheme.shadow, 0.06)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Theme.scheme.surface
        }
        SvgIcon {
            anchors.centerIn: parent
            width: 14
            height: 14
            name: root.iconName
            color: root.iconColor
        }
    }
}
