import QtQuick
import QtQuick.Templates as T
import Tavrel

// A round 40-pixel button around one icon; `toolTip` is also its accessible name.
// A Tab stop: Space, Enter and Return press it.
T.AbstractButton {
    id: control
    property string iconName: ""
    property string toolTip: ""
    property color iconColor: Theme.scheme.onSurfaceVariant
    property real iconSize: 24

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    padding: 8
    Accessible.role: Accessible.Button
    Accessible.name: toolTip
    // AbstractButton has no click() before Qt 6.8: press it as a click would.
    function press() {
        if (!enabled)
            return
        if (checkable)
            toggle()
        clicked()
    }
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) control.press() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) control.press() }

    contentItem: Item {
        SvgIcon {
            anchors.centerIn: parent
            width: control.iconSize
            height: control.iconSize
            name: control.iconName
            color: control.enabled ? control.iconColor : Theme.style.disabledContent
        }
    }
    background: Rectangle {
        radius: width / 2
        color: control.iconColor
        opacity: !control.enabled ? 0 : control.down ? 0.12 : (control.hovered || control.visualFocus) ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 90 } }
    }

    // Where a clipping edge leaves no room around the control, a ring inside it.
    property real focusRingMargins: -3
    FocusRing {
        id: ring
        reach: -control.focusRingMargins
        objectName: "iconButtonFocusRing"
        radius: width / 2
        shown: control.visualFocus
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    AppToolTip {
        visible: control.hovered && control.toolTip !== ""
        text: control.toolTip
    }
}
