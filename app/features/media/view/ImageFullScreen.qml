import QtQuick
import QtQuick.Controls
import Tavrel

// One image on black, fitted to the window and zoomable up to twice the scale that
// covers it. Escape, the back button or a tap closes the page. The image grows out
// of the place it was tapped in.
Rectangle {
    id: page
    objectName: "imageFullScreen"
    property string screenName: "ImageFullScreen"
    property string imageUrl
    property var bytes
    // An upload that cannot be read as a picture is offered for download instead.
    property string fileName
    property string downloadHref
    signal backRequested()

    color: "black"
    focus: true
    // What a screen reader is told as the page opens: the picture's name.
    Accessible.role: Accessible.Pane
    Accessible.name: page.fileName !== "" ? page.fileName : t.messageBody.image
    Keys.onEscapePressed: page.backRequested()
    Component.onCompleted: forceActiveFocus()
    // Made before the stack placed it in the window: the keys come in once it shows.
    StackView.onActivated: Accessibility.keysIfLost(page)
    // Escape closes the page wherever the keys are (the page covers the window).
    Shortcut {
        sequences: [StandardKey.Cancel]
        // Also while the page still fades in.
        enabled: page.visible && (page.StackView.status === StackView.Active
                                  || page.StackView.status === StackView.Activating)
        onActivated: page.backRequested()
    }

    readonly property url source: AuthorizedImages.fullImageUrl(page.imageUrl, page.bytes)
    readonly property bool loading: image.status === Image.Loading
    readonly property bool unreadable: image.status === Image.Error && AuthorizedImages.undecodableSize(page.imageUrl) >= 0
    readonly property real imageWidth: Math.max(1, image.implicitWidth)
    readonly property real imageHeight: Math.max(1, image.implicitHeight)
    readonly property real fitScale: Math.min(width / imageWidth, height / imageHeight)
    readonly property real maxScale: 2 * Math.max(width / imageWidth, height / imageHeight)
    // The current scale; follows the fit until the user zooms.
    property real zoom: fitScale
    property bool zoomed: false
    onFitScaleChanged: if (!zoomed) zoom = fitScale
    readonly property rect openingRect: AuthorizedImages.takeOpeningRect()

    // Scales by `factor` around a point of the page, within the limits.
    function zoomBy(factor, px, py) {
        const next = Math.max(fitScale, Math.min(maxScale, zoom * factor))
        if (next === zoom)
            return
        const cx = (flick.contentX + px) / flick.contentWidth
        const cy = (flick.contentY + py) / flick.contentHeight
        zoom = next
        zoomed = true
        flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, cx * flick.contentWidth - px))
        flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, cy * flick.contentHeight - py))
    }

    Flickable {
        id: flick
        objectName: "imageZoom"
        anchors.fill: parent
        contentWidth: Math.max(width, page.imageWidth * page.zoom)
        contentHeight: Math.max(height, page.imageHeight * page.zoom)
        boundsBehavior: Flickable.StopAtBounds
        interactive: page.zoom > page.fitScale + 0.0001
        clip: true
        opacity: grow.running ? 0 : 1

        Image {
            id: image
            objectName: "fullImage"
            x: (flick.contentWidth - width) / 2
            y: (flick.contentHeight - height) / 2
            width: page.imageWidth * page.zoom
            height: page.imageHeight * page.zoom
            asynchronous: true
            source: page.source
            smooth: true
            mipmap: true
            fillMode: Image.Stretch
            visible: status === Image.Ready
            Accessible.role: Accessible.Graphic
            Accessible.name: page.fileName !== "" ? page.fileName : t.messageBody.image
            onStatusChanged: if (status === Image.Ready) page.growIn()
        }
        TapHandler {
            onTapped: page.backRequested()
        }
        WheelHandler {
            target: null
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: event => page.zoomBy(Math.pow(1.0015, event.angleDelta.y), point.position.x - flick.contentX,
                                          point.position.y - flick.contentY)
        }
        PinchHandler {
            target: null
            property real last: 1
            onActiveChanged: last = 1
            onActiveScaleChanged: {
                page.zoomBy(activeScale / last, centroid.position.x - flick.contentX, centroid.position.y - flick.contentY)
                last = activeScale
            }
        }
    }

    // The image flying from where it was shown into its fitted place.
    Image {
        id: flyer
        visible: grow.running
        source: page.source
        asynchronous: true
        smooth: true
        fillMode: Image.PreserveAspectCrop
    }
    ParallelAnimation {
        id: grow
        property rect to
        NumberAnimation { target: flyer; property: "x"; to: grow.to.x; duration: 250; easing.type: Easing.OutCubic }
        NumberAnimation { target: flyer; property: "y"; to: grow.to.y; duration: 250; easing.type: Easing.OutCubic }
        NumberAnimation { target: flyer; property: "width"; to: grow.to.width; duration: 250; easing.type: Easing.OutCubic }
        NumberAnimation { target: flyer; property: "height"; to: grow.to.height; duration: 250; easing.type: Easing.OutCubic }
    }
    function growIn() {
        const from = page.openingRect
        if (from.width <= 0 || from.height <= 0 || !page.visible)
            return
        const start = page.mapFromItem(null, from.x, from.y)
        flyer.x = start.x
        flyer.y = start.y
        flyer.width = from.width
        flyer.height = from.height
        grow.to = Qt.rect(image.x - flick.contentX, image.y - flick.contentY, image.width, image.height)
        grow.start()
    }

    Loader {
        anchors.centerIn: parent
        active: page.unreadable
        sourceComponent: Rectangle {
            objectName: "imageDownloadOffer"
            width: 280
            height: 56
            radius: 8
            color: Theme.scheme.surface
            MessageFileTile {
                objectName: "imageDownloadTile"
                anchors.centerIn: parent
                block: ({ url: page.downloadHref, label: page.fileName })
                size: AuthorizedImages.undecodableSize(page.imageUrl)
                onDownloadRequested: href => { if (Holders.downloadFilesCubit) Holders.downloadFilesCubit.requestDownload(href) }
            }
        }
    }

    CircularProgress {
        objectName: "imageLoading"
        anchors.centerIn: parent
        visible: page.loading
        color: "white"
    }

    // The top bar: 20 of space, then the back button, over the image.
    Item {
        x: 0
        y: 20
        width: parent.width
        height: 56
        IconButton {
            objectName: "imageBack"
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_left"
            iconColor: "white"
            toolTip: t.messageBody.back
            onClicked: page.backRequested()
        }
    }
}
