import QtQuick
import Tavrel

// Wraps an icon with press and hover feedback: pressed 0.9 / 0.6, hovered
// 1.05 / 0.85 (scale / opacity), over 90 ms; the whole box is the hit area.
// A named one is a Tab stop: Space, Enter and Return press it.
Item {
    id: root
    default property alias content: holder.data
    property real padding: 0
    property string accessibleName: ""
    // Off where a list walks its rows by arrows and only the current row's buttons take Tab.
    property bool tabStop: true
    readonly property bool pressed: area.pressed
    readonly property bool hovered: area.containsMouse
    signal tapDown(point position)
    signal tapped()

    // A press from the keyboard or assistive technology, at the centre.
    function activate() {
        root.tapDown(Qt.point(width / 2, height / 2))
        root.tapped()
    }

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding
    activeFocusOnTab: tabStop && accessibleName !== "" && enabled && visible
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: activeFocusOnTab
    Accessible.onPressAction: root.activate()
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            root.activate()
    }

    Item {
        id: holder
        objectName: "tapEffectContent"
        anchors.fill: parent
        anchors.margins: root.padding
        scale: root.pressed ? 0.9 : root.hovered ? 1.05 : 1
        opacity: root.pressed ? 0.6 : root.hovered ? 0.85 : 1
        Behavior on scale { NumberAnimation { duration: 90; easing.type: Easing.OutQuad } }
        Behavior on opacity { NumberAnimation { duration: 90 } }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => root.tapDown(Qt.point(mouse.x, mouse.y))
        onClicked: root.tapped()
    }
    // Where a clipping edge leaves no room around the control, a ring inside it.
    property real focusRingMargins: -3
    FocusRing {
        id: ring
        reach: -root.focusRingMargins
        objectName: "tapEffectFocusRing"
        shown: root.activeFocus
    }
}
