import QtQuick
import Tavrel

// One entry of the create-chat menu: a 40-pixel row with its icon before its title.
// A plain item, not a control: a control gives itself its own accessible role when
// assistive technology starts, and this one is read as a menu item.
Rectangle {
    id: item
    property string text: ""
    property string iconName: ""
    property real iconWidth: 24
    readonly property bool down: area.pressed
    readonly property bool hovered: area.containsMouse
    signal clicked()

    implicitHeight: 40
    implicitWidth: 260
    color: item.down ? Theme.style.pressedOverlay
         : item.hovered || item.activeFocus ? Theme.style.hoverOverlay : "transparent"
    Behavior on color { ColorAnimation { duration: 90 } }
    activeFocusOnTab: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: item.clicked()
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            item.clicked()
    }

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: item.iconWidth
            height: 24
            name: item.iconName
            color: Theme.iconColors.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: Theme.textColors.primary
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.clicked()
    }
}
