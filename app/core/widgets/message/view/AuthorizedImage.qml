import QtQuick
import Tavrel

// An image of a message, fetched by the authorized image provider (credentials only
// for the organization's own uploads). A tap on a loaded image opens it full screen,
// or, for the picture of a link, the link.
Item {
    id: root
    objectName: "authorizedImage"
    property string imageUrl
    // The picture of a link that is not an upload: fetched without credentials.
    property bool anonymous: false
    property string link
    // A video's thumbnail: a play mark over it.
    property bool video: false
    // GIF and WebP uploads may move: played from the loader's bytes once loaded.
    readonly property bool animatable: !anonymous && /\.(gif|webp)([?#].*)?$/i.test(imageUrl)
    signal linkTapped(string link)
    property int hintWidth: 0
    property int hintHeight: 0
    property bool narrow: false
    property real maxWidth: 10000
    readonly property bool loading: image.status === Image.Loading || image.status === Image.Null
    readonly property bool failed: image.status === Image.Error

    // The size without the row's limit: the hint (the original's size) until the
    // picture is in; then the picture's own size, fitted into the hint (or 250 high
    // without one) and never enlarged.
    readonly property bool hinted: hintWidth > 0 && hintHeight > 0
    readonly property bool ready: image.status === Image.Ready && image.implicitWidth > 0 && image.implicitHeight > 0
    readonly property real fit: !ready ? 1
                                : hinted ? Math.min(1, hintWidth / image.implicitWidth, hintHeight / image.implicitHeight)
                                : Math.min(1, 250 / image.implicitHeight)
    readonly property real naturalWidth: ready ? image.implicitWidth * fit : hinted ? hintWidth : 300
    readonly property real naturalHeight: ready ? image.implicitHeight * fit : hinted ? hintHeight : 250
    readonly property real boxWidth: Math.min(maxWidth, naturalWidth)
    readonly property real boxHeight: naturalHeight * boxWidth / Math.max(1, naturalWidth)
    implicitWidth: boxWidth
    implicitHeight: boxHeight
    Accessible.role: Accessible.Graphic
    Accessible.name: t.messageBody.image

    Rectangle {  // loading
        width: root.boxWidth
        height: root.boxHeight
        visible: root.loading
        radius: 8
        color: Theme.scheme.surfaceContainerHigh
        SequentialAnimation on opacity {
            running: root.loading && root.visible
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.5; duration: 700 }
            NumberAnimation { from: 0.5; to: 1; duration: 700 }
        }
    }
    Rectangle {  // failed
        width: root.boxWidth
        height: root.boxHeight
        visible: root.failed
        radius: 8
        color: "#EEEEEE"
        SvgIcon {
            anchors.centerIn: parent
            width: 24
            height: 24
            name: "error_outline"
            color: "#F44336"
        }
    }
    Image {
        id: image
        width: root.boxWidth
        height: root.boxHeight
        asynchronous: true
        cache: false
        fillMode: root.narrow ? Image.PreserveAspectFit : Image.PreserveAspectFit
        source: root.anonymous ? AuthorizedImages.publicUrl(root.imageUrl) : AuthorizedImages.url(root.imageUrl)
        visible: status === Image.Ready && !animation.animated
    }
    AuthorizedAnimation {
        id: animation
        objectName: "authorizedAnimation"
        anchors.fill: image
        visible: animated
        imageUrl: root.animatable && image.status === Image.Ready ? root.imageUrl : ""
    }
    Rectangle {  // play mark
        visible: root.video && image.status === Image.Ready
        anchors.centerIn: image
        width: 48
        height: 48
        radius: 24
        color: Qt.rgba(0, 0, 0, 0.55)
        Text {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 2
            text: "▶"
            font.pixelSize: 20
            color: "white"
        }
    }
    HoverHandler { cursorShape: root.link ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler {
        onTapped: {
            if (root.link) {
                root.linkTapped(root.link)
                return
            }
            if (image.status !== Image.Ready || typeof Router === "undefined")
                return
            AuthorizedImages.setOpeningRect(root.mapToItem(null, image.x + (image.width - image.paintedWidth) / 2,
                                                           image.y + (image.height - image.paintedHeight) / 2,
                                                           image.paintedWidth, image.paintedHeight))
            Router.pushNamed("/image-full-screen", {}, { imageUrl: root.imageUrl })
        }
    }
}
