import QtQuick
import Tavrel

// One entry of the field's menu: a full-width text button, icon and label on the left.
Item {
    id: root
    // {kind: "copy" | "cut" | "paste" | "", label, svgIcon}
    property var item: ({})
    property int index: 0
    property int total: 0
    readonly property bool hasIcon: item.svgIcon !== undefined && item.svgIcon !== ""
    signal pressed()

    implicitWidth: Math.max(48, content.implicitWidth + 40)
    implicitHeight: Math.max(36, content.implicitHeight + 12)
    Accessible.role: Accessible.MenuItem
    Accessible.name: item.label
    Accessible.onPressAction: root.pressed()

    Rectangle {
        anchors.fill: parent
        color: Theme.scheme.onSurface
        opacity: area.pressed ? 0.12 : area.containsMouse ? 0.08 : 0
    }
    Row {
        id: content
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -1.5
        spacing: 8
        SvgIcon {
            visible: root.hasIcon
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            name: root.hasIcon ? root.item.svgIcon : ""
            color: Theme.iconColors.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.item.label
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Normal
            font.letterSpacing: -0.15
            color: root.hasIcon ? Theme.scheme.onSurface : (Theme.dark ? "#FFFFFF" : Qt.rgba(0, 0, 0, 0.87))
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.pressed()
    }
}
