import QtQuick
import QtQuick.Layouts
import Tavrel

// One row of a chat-list menu: icon, 12 px, label cut with an ellipsis.
Rectangle {
    id: root
    property string iconName: ""
    property color iconColor: Theme.iconColors.primary
    property color textColor: Theme.textColors.primary
    property string label: ""
    signal triggered()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: Math.max(36, row.implicitHeight + 12)
    radius: 8
    color: mouse.pressed ? Qt.rgba(textColor.r, textColor.g, textColor.b, 0.12)
         : mouse.containsMouse ? Qt.rgba(textColor.r, textColor.g, textColor.b, 0.06) : "transparent"
    Accessible.role: Accessible.MenuItem
    Accessible.name: label
    Accessible.onPressAction: root.triggered()

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 12
        SvgIcon {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            name: root.iconName
            color: root.iconColor
        }
        Text {
            Layout.fillWidth: true
            text: root.label
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.type.bodyMedium.family
            font.pixelSize: Theme.type.bodyMedium.pixelSize
            font.weight: Font.Medium
            color: root.textColor
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.triggered()
    }
}
