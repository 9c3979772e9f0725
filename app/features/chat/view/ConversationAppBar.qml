import QtQuick
import Tavrel

// The bar of a conversation outside select mode: the back arrow (narrow) or the
// round more button (wide), the title, and the downloads, call and info actions.
Rectangle {
    id: root
    objectName: "conversationAppBar"
    property bool narrow: false
    // Narrow toolbars are 76 high, wide ones 56 with their actions inset by 20.
    property real toolbarHeight: narrow ? 76 : 56
    property var infoPanel: null
    property bool showInfoButton: !narrow
    default property alias title: titleSlot.data

    signal backRequested()
    // The more button's press, at the pointer's position in the window.
    signal menuRequested(point scenePosition)
    signal callRequested()
    signal infoRequested()

    implicitHeight: toolbarHeight
    color: Theme.scheme.surface
    radius: 12
    clip: true
    Accessible.role: Accessible.ToolBar

    // Square top corners on narrow windows.
    Rectangle {
        visible: root.narrow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.radius
        color: root.color
    }

    Item {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: root.narrow ? 4 : 20
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48

        IconButton {
            objectName: "backButton"
            visible: root.narrow
            anchors.centerIn: parent
            iconName: "arrow_left"
            toolTip: t.appBar.back
            onClicked: root.backRequested()
        }
        IconButton {
            id: moreButton
            objectName: "moreButton"
            visible: !root.narrow
            anchors.centerIn: parent
            implicitWidth: 48
            implicitHeight: 48
            iconName: "more_vert"
            toolTip: t.chat.more
            onPressed: root.menuRequested(moreButton.mapToItem(null, pressX, pressY))
        }
    }

    Item {
        id: titleSlot
        anchors.left: leading.right
        anchors.leftMargin: 8
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: root.narrow ? 8 : 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        DownloadFilesButton {
            anchors.verticalCenter: parent.verticalCenter
        }
        IconButton {
            objectName: "callButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "call"
            iconSize: 28
            implicitWidth: 44
            implicitHeight: 44
            iconColor: Theme.iconColors.primary
            toolTip: t.call.title
            onClicked: root.callRequested()
        }
        OpenInfoPanelButton {
            visible: root.showInfoButton
            anchors.verticalCenter: parent.verticalCenter
            infoPanel: root.infoPanel
            onClicked: root.infoRequested()
        }
    }
}
