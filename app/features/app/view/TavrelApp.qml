import QtQuick
import Tavrel

// Root of the view tree.
Rectangle {
    id: root
    objectName: "tavrelApp"
    property string title: "Tavrel"
    implicitWidth: 1280
    implicitHeight: 720
    color: Theme.style.scaffoldBackground

    Text {
        objectName: "titleText"
        anchors.centerIn: parent
        text: root.title
        font: Theme.type.headlineMedium
        color: Theme.scheme.onSurface
    }
}
