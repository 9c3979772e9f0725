import QtQuick

// Its content with the hand cursor; presses pass through.
Item {
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
