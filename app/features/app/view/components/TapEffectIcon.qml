import QtQuick
import Tavrel

// Wraps an icon with press and hover feedback: pressed 0.9 / 0.6, hovered
// 1.05 / 0.85 (scale / opacity), over 90 ms; the whole box is the hit area.
Item {
    id: root
    default property alias content: holder.data
    property real padding: 0
    property string accessibleName: ""
    readonly property bool pressed: area.pressed
    readonly property bool hovered: area.containsMouse
    signal tapDown(point position)
    signal tapped()

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: root.tapped()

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
}
