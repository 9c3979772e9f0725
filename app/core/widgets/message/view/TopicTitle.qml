import QtQuick
import QtQuick.Window
import Tavrel

// "# topic" after a small orange bar; nothing without a topic.
Row {
    id: root
    objectName: "topicTitle"
    // "" for none.
    property string topicName
    // The width it may take: a longer topic is cut with an ellipsis.
    property real availableWidth: Infinity
    readonly property bool narrow: ScreenSize.currentSize(Window.width > 0 ? Window.width : 1024) >= 3
    visible: topicName !== ""
    spacing: 12
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 16
        radius: 2
        color: "#FF8438"
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, root.availableWidth - 3 - root.spacing))
        text: "# " + root.topicName
        textFormat: Text.PlainText
        font.family: Theme.type.bodyLarge.family
        font.weight: Theme.type.bodyLarge.weight
        font.pixelSize: root.narrow ? 14 : Theme.type.bodyLarge.pixelSize
        color: Theme.textColors.tertiary
        elide: Text.ElideRight
    }
}
