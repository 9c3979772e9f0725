import QtQuick
import Tavrel

// A 56 px app bar on the surface colour: a back button when the page can go
// back, then the caller's title row.
Rectangle {
    id: root
    property bool centerTitle: false
    property bool canGoBack: false
    default property alias title: titleRow.data
    // Room the caller's buttons take at the right end.
    property real trailingSpace: 0
    // The widest a title may be without running under the buttons at either end.
    readonly property real titleWidth: Math.max(0, root.centerTitle
        ? root.width - 2 * Math.max(root.canGoBack ? back.x + back.width + 8 : 16, root.trailingSpace + 8)
        : root.width - titleRow.x - root.trailingSpace - 8)
    signal backRequested()

    implicitHeight: 56
    height: 56
    color: Theme.scheme.surface
    radius: Theme.style.appBarRadius

    IconButton {
        id: back
        objectName: "appBarBack"
        visible: root.canGoBack
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconName: "arrow_left"
        iconColor: Theme.scheme.onSurface
        toolTip: t.appBar.back
        onClicked: root.backRequested()
    }
    Row {
        id: titleRow
        spacing: 8
        anchors.verticalCenter: parent.verticalCenter
        x: root.centerTitle ? (root.width - width) / 2 : (root.canGoBack ? back.x + back.width + 8 : 16)
    }
}
