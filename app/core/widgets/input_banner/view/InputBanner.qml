import QtQuick
import Tavrel

// Shown by the channel view in place of the composer while no topic is chosen.
Item {
    id: root
    objectName: "inputBanner"
    implicitWidth: 400
    implicitHeight: 60

    Rectangle {
        width: parent.width
        height: 1
        color: Qt.alpha(Theme.scheme.outline, 0.1)
    }
    Text {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: t.input.selectTopic
        font.family: Theme.fontFamily
        font.pixelSize: 16
        color: Theme.textColors.primary
        elide: Text.ElideRight
    }
}
