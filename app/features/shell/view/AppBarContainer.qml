import QtQuick

// Puts any bar into a page's app-bar slot: reports its preferred height, 76
// unless given, and holds the bar at the top.
Item {
    id: root
    default property alias bar: column.data
    property real preferredHeight: 76
    implicitHeight: preferredHeight
    height: preferredHeight
    implicitWidth: column.implicitWidth

    Column {
        id: column
        width: root.width
    }
}
