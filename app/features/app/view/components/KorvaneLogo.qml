import QtQuick
import Tavrel

// The maker's logo; size changes animate over 300 ms.
Item {
    id: root
    property real size: 96
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Korvane"

    SvgIcon {
        anchors.centerIn: parent
        width: root.width
        height: root.height
        source: Assets.logoSvg
    }
    Behavior on implicitWidth { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
    Behavior on implicitHeight { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
}
