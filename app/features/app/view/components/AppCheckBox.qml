import QtQuick
import QtQuick.Templates as T
import Tavrel

// An 18-pixel square check box: a primary fill with a check mark when ticked,
// an outline otherwise, with a hover and press halo.
T.CheckBox {
    id: control
    hoverEnabled: true
    padding: 0
    spacing: 0
    implicitWidth: 36
    implicitHeight: 36
    Accessible.role: Accessible.CheckBox
    Accessible.checked: checked

    indicator: Item {
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            readonly property color base: control.checked ? Theme.scheme.primary : Theme.scheme.onSurface
            color: Qt.rgba(base.r, base.g, base.b,
                           control.pressed ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0)
        }
        Rectangle {
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 2
            color: control.checked ? Theme.scheme.primary : "transparent"
            border.width: control.checked ? 0 : 2
            border.color: Theme.textColors.secondary
            opacity: control.enabled ? 1 : 0.38
            SvgIcon {
                anchors.centerIn: parent
                width: 16
                height: 16
                visible: control.checked
                name: "check"
                color: Theme.scheme.onPrimary
            }
        }
    }
    contentItem: Item {}

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
