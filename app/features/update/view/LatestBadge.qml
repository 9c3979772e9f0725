import QtQuick
import Tavrel

// The mark of the newest release: a lightning icon and a label on the primary colour.
Rectangle {
    id: root
    property string label: ""

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 8
    radius: 8
    color: Theme.scheme.primary
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            name: "bolt"
            color: Theme.scheme.onPrimary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font.family: Theme.type.labelSmall.family
            font.pixelSize: Theme.type.labelSmall.pixelSize
            font.weight: Font.Bold
            font.letterSpacing: 0.4
            color: Theme.scheme.onPrimary
        }
    }
}
