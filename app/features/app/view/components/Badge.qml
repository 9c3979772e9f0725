import QtQuick
import Tavrel

// A small red marker; with `label` a pill around the text, without it a dot.
Rectangle {
    id: root
    property string label: ""
    readonly property bool hasLabel: label.length > 0

    implicitHeight: hasLabel ? 16 : 6
    implicitWidth: hasLabel ? Math.max(implicitHeight, text.implicitWidth + 8) : 6
    radius: height / 2
    color: Theme.style.badgeBackground
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: text
        anchors.centerIn: parent
        visible: root.hasLabel
        text: root.label
        textFormat: Text.PlainText
        color: Theme.style.badgeText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.style.badgeTextSize
        font.weight: Font.Medium
    }
}
