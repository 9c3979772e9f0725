import QtQuick
import Tavrel

// The 56 px bar of an info panel page: an optional back arrow, the title and a close button.
Item {
    id: root
    property string title: ""
    property string closeName: "panelClose"
    // A back arrow shows when it has a name.
    property string backName: ""
    signal backRequested()
    signal closeRequested()

    height: 56

    IconButton {
        id: back
        objectName: root.backName
        visible: root.backName !== ""
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconName: "arrow_left"
        iconColor: Theme.scheme.onSurface
        toolTip: t.appBar.back
        onClicked: root.backRequested()
    }
    Text {
        anchors.left: back.visible ? back.right : parent.left
        anchors.leftMargin: back.visible ? 4 : 16
        anchors.right: close.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: 16
        font.weight: Font.Medium
        color: Theme.scheme.onSurface
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    IconButton {
        id: close
        objectName: root.closeName
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        iconName: "close"
        toolTip: t.info.close
        onClicked: root.closeRequested()
    }
}
