import QtQuick
import QtQuick.Templates as T
import Tavrel

// One entry of the create-chat menu: a 40-pixel row with its icon before its title.
T.ItemDelegate {
    id: item
    property string iconName: ""
    property real iconWidth: 24
    implicitHeight: 40
    implicitWidth: 260
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: text

    contentItem: Row {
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
    background: Rectangle {
        color: item.down ? Theme.style.pressedOverlay
             : item.hovered || item.visualFocus ? Theme.style.hoverOverlay : "transparent"
        Behavior on color { ColorAnimation { duration: 90 } }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
