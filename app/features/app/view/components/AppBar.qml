import QtQuick
import Tavrel

// A 64-pixel bar with 12-pixel corners: an optional leading item, the title at
// the start and actions at the end (put them into `actions`).
Rectangle {
    id: root
    property string title: ""
    property alias leading: leadingSlot.data
    property alias actions: actionRow.data
    // Square upper corners, for a bar at the top edge of the window's content.
    property bool squareTop: false

    implicitWidth: 480
    implicitHeight: 64
    radius: Theme.style.appBarRadius
    color: Theme.scheme.surface
    Accessible.role: Accessible.ToolBar
    Accessible.name: title

    Rectangle {
        visible: root.squareTop
        width: parent.width
        height: parent.radius
        color: parent.color
    }
    Row {
        id: leadingSlot
        anchors.left: parent.left
        anchors.leftMargin: children.length > 0 ? 8 : 0
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        anchors.left: leadingSlot.right
        anchors.leftMargin: leadingSlot.children.length > 0 ? 8 : 16
        anchors.right: actionRow.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        font: Theme.type.titleLarge
        color: Theme.scheme.onSurface
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
