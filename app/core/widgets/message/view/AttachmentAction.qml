import QtQuick
import Tavrel

// One row of the attach menu: icon, label, and a tap.
Rectangle {
    id: root
    property string iconName: ""
    property string label: ""
    signal tapped()

    implicitWidth: 224
    implicitHeight: Math.max(20, labelText.implicitHeight) + 20
    radius: 12
    color: Theme.scheme.surface
    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: root.tapped()
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)
            event.accepted = Accessibility.focusNextInMenu(root, forward)
            return
        }
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            root.tapped()
    }

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Theme.scheme.onSurface
        opacity: area.pressed ? 0.12 : area.containsMouse || root.activeFocus ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 90 } }
    }
    Row {
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SvgIcon {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            color: Theme.scheme.onSurfaceVariant
        }
        Text {
            id: labelText
            width: parent.width - 30
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.scheme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    // Inside the row: the menu's card clips at its edges.
    FocusRing {
        objectName: "attachActionFocusRing"
        anchors.margins: 1
        radius: root.radius - 1
        shown: root.activeFocus
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
