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
    Accessible.focusable: true
    // A Tab stop of the menu: Space, Enter and Return press it.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            root.pressed()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scheme.onSurface
        opacity: area.pressed ? 0.12 : area.containsMouse || root.activeFocus ? 0.08 : 0
    }
    // Inside the entry: the menu's card clips at its edges.
    FocusRing {
        objectName: "inputMenuEntryFocusRing"
        anchors.margins: 1
        radius: 4
        shown: root.activeFocus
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
