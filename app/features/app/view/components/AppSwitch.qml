import QtQuick
import QtQuick.Templates as T
import Tavrel

// An on/off switch: a 52 × 32 track in the primary colour while on, an
// outlined track while off; the handle grows when on and while pressed.
T.Switch {
    id: control
    hoverEnabled: true
    padding: 0
    spacing: 0
    implicitWidth: 52
    implicitHeight: 32
    Accessible.role: Accessible.CheckBox
    Accessible.checked: checked

    indicator: Rectangle {
        id: track
        width: 52
        height: 32
        radius: 16
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        color: control.checked ? Theme.scheme.primary : Theme.scheme.surfaceContainerHighest
        border.width: control.checked ? 0 : 2
        border.color: Theme.textColors.secondary
        opacity: control.enabled ? 1 : 0.38
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            // Hover and press halo around the handle.
            anchors.centerIn: handle
            width: 40
            height: 40
            radius: 20
            readonly property color base: control.checked ? Theme.scheme.primary : Theme.scheme.onSurface
            color: Qt.rgba(base.r, base.g, base.b, control.pressed ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0)
        }
        Rectangle {
            id: handle
            readonly property real size: control.pressed ? 28 : control.checked ? 24 : 16
            width: size
            height: size
            radius: size / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? track.width - 4 - size : (control.pressed ? 2 : 8)
            color: control.checked ? Theme.scheme.onPrimary : Theme.textColors.secondary
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on width { NumberAnimation { duration: 100 } }
            Behavior on height { NumberAnimation { duration: 100 } }
        }
    }
    contentItem: Item {}

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
