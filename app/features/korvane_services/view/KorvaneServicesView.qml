import QtQuick
import QtQuick.Controls
import Tavrel

// The catalogue as a grid of cards; "Error" with "Try again" when it failed;
// placeholders until it has loaded; pulling the grid down loads it again.
Item {
    id: root
    objectName: "korvaneServicesView"
    property KorvaneServicesViewModel model
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool wide: !ScreenSize.isNarrow(windowWidth)
    readonly property int cardWidth: model ? model.cardWidth(wide) : 458
    readonly property int cardHeight: model ? model.cardHeight(windowWidth) : 240
    readonly property int columns: model ? model.columns(grid.width, cardWidth) : 2

    Column {
        objectName: "servicesError"
        visible: root.model !== null && root.model.error
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: t.error
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Medium
            color: Theme.scheme.onSurface
        }
        OutlinedButton {
            objectName: "servicesTryAgain"
            anchors.horizontalCenter: parent.horizontalCenter
            text: t.korvaneServices.tryAgain
            onClicked: root.model.loadServices()
        }
    }

    GridView {
        id: grid
        objectName: "servicesGrid"
        visible: root.model !== null && !root.model.error
        anchors.fill: parent
        leftMargin: 15
        rightMargin: 15
        topMargin: 20
        bottomMargin: 20
        clip: true
        model: root.model ? root.model.services : null
        // Cells share the width; each card keeps the card's aspect ratio.
        cellWidth: (width - 30) / root.columns
        cellHeight: (cellWidth - 20) * root.cardHeight / root.cardWidth + 20
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        // Pulling down past the top reloads.
        readonly property bool pulled: contentY < originY - topMargin - 60
        onDragEnded: if (pulled && root.model) root.model.refresh()

        delegate: Item {
            required property string name
            required property string description
            required property string serviceUrl
            required property string icon
            width: grid.cellWidth
            height: grid.cellHeight
            ServiceItem {
                x: 10
                y: 10
                width: parent.width - 20
                height: parent.height - 20
                name: parent.name
                description: parent.description
                serviceUrl: parent.serviceUrl
                icon: parent.icon
                skeleton: root.model.skeleton
                onOpenRequested: root.model.open(serviceUrl)
            }
        }
    }

    CircularProgress {
        objectName: "servicesRefreshIndicator"
        visible: root.model !== null && root.model.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        width: 28
        height: 28
    }
}
