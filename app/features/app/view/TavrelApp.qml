import QtQuick

// Root of the view tree.
Rectangle {
    id: root
    objectName: "tavrelApp"
    property string title: "Tavrel"
    implicitWidth: 1280
    implicitHeight: 720
    color: "#f4f5f8"

    Text {
        objectName: "titleText"
        anchors.centerIn: parent
        text: root.title
        font.family: "Montserrat"
        font.pixelSize: 32
        font.weight: Font.DemiBold
        color: "#1f2533"
    }
}
