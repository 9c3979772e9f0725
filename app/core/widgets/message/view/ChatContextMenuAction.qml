import QtQuick
import Tavrel

// One entry of a chat context menu: icon, label; the whole row is the tap target.
Rectangle {
    id: root
    objectName: "chatContextMenuAction"
    property color textColor: Theme.textColors.primary
    property string iconName
    property color iconColor: Theme.iconColors.primary
    property string label
    signal tapped()

    width: parent ? parent.width : 270
    implicitHeight: Math.max(36, content.implicitHeight + 12)
    radius: 8
    color: area.pressed ? Theme.style.pressedOverlay
         : area.containsMouse || activeFocus ? Theme.style.hoverOverlay : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: root.tapped()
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
    FocusRing {
        objectName: "chatMenuActionFocusRing"
        // Inside the entry: the card clips at its edges.
        anchors.margins: 1
        shown: root.activeFocus
    }

    Row {
        id: content
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            name: root.iconName
            color: root.iconColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.type.bodyMedium.family
            font.pixelSize: Theme.type.bodyMedium.pixelSize
            font.weight: Font.Medium
            color: root.textColor
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
