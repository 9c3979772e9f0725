import QtQuick
import Tavrel

// The selection mark of a message row in select mode.
Item {
    id: root
    objectName: "selectionIndicator"
    property bool isSelected: false
    width: 30
    height: 30

    SvgIcon {
        anchors.centerIn: parent
        width: 20
        height: 20
        name: "circle_selected_green"
        opacity: root.isSelected ? 1 : 0
        scale: root.isSelected ? 1 : 0.6
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: root.isSelected ? Easing.OutQuad : Easing.InQuad } }
        Behavior on scale { NumberAnimation { duration: 200; easing.type: root.isSelected ? Easing.OutQuad : Easing.InQuad } }
    }
    SvgIcon {
        anchors.centerIn: parent
        width: 20
        height: 20
        name: "radio_button_unchecked"
        color: Theme.iconColors.secondary
        opacity: root.isSelected ? 0 : 1
        scale: root.isSelected ? 0.6 : 1
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: root.isSelected ? Easing.InQuad : Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 200; easing.type: root.isSelected ? Easing.InQuad : Easing.OutQuad } }
    }
}
