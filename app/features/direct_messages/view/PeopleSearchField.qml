import QtQuick
import Tavrel

// The people search of the create dialogs: a filled field with a search icon in front.
FilledTextField {
    id: field
    implicitHeight: 44
    leftPadding: 44
    SvgIcon {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        name: "search"
        color: Theme.iconColors.secondary
    }
}
