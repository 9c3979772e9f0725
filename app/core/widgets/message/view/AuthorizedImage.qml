import QtQuick
import Tavrel

// An image of a message, fetched by the authorized image provider (credentials only
// for the organization's own uploads). A tap on a loaded image opens it full screen,
// or, for the picture of a link, the link.
Item {
    id: root
    objectName: "authorizedImage"
    property string imageUrl
    // The upload a server's thumbnail (imageUrl) stands for: opened full screen, and
    // drawn when the thumbnail cannot be read. "" when imageUrl is the upload itself.
    property string originalUrl
    property string fileName
    // The message's HTML view, for the file tile's download.
    property Item host
    // The thumbnail could not be read: the original is drawn instead.
    property bool useOriginal: false
    onImageUrlChanged: useOriginal = false
    readonly property string drawnUrl: useOriginal && originalUrl !== "" ? originalUrl : imageUrl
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
    // A picture without credentials at an address that may not be fetched: never asked for.
    readonly property bool refused: anonymous && drawnUrl !== "" && !AuthorizedImages.mayFetchPublic(drawnUrl)
    readonly property bool loading: !refused && (image.status === Image.Loading || image.status === Image.Null)
    readonly property bool failed: refused || (image.status === Image.Error && !unreadable)
    // Bytes that came but are no picture we can read (a HEIC photo): a file tile instead.
    readonly property real unreadableSize: image.status === Image.Error ? AuthorizedImages.undecodableSize(drawnUrl) : -1
    readonly property bool unreadable: unreadableSize >= 0 && (originalUrl === "" || useOriginal)
    onUnreadableSizeChanged: if (unreadableSize >= 0 && originalUrl !== "" && !useOriginal) useOriginal = true

    // The size without the row's limit: the hint (the original's size) until the
    // picture is in; then the picture's own size, fitted into the hint (or 250 high
    // without one) and never enlarged.
    readonly property bool hinted: hintWidth > 0 && hintHeight > 0
    readonly property bool ready: image.status === Image.Ready && image.implicitWidth > 0 && image.implicitHeight > 0
    readonly property real fit: !ready ? 1
                                : hinted ? Math.min(1, hintWidth / image.implicitWidth, hintHeight / image.implicitHeight)
                                : Math.min(1, 250 / image.implicitHeight)
    readonly property real naturalWidth: unreadable ? (tile.item ? tile.item.implicitWidth : 0)
                                         : ready ? image.implicitWidth * fit : hinted ? hintWidth : 300
    readonly property real naturalHeight: unreadable ? (tile.item ? tile.item.implicitHeight : 0)
                                          : ready ? image.implicitHeight * fit : hinted ? hintHeight : 250
    readonly property real boxWidth: Math.min(maxWidth, naturalWidth)
    readonly property real boxHeight: naturalHeight * boxWidth / Math.max(1, naturalWidth)
    implicitWidth: boxWidth
    implicitHeight: boxHeight
    Accessible.role: Accessible.Graphic
    // Named after its file, or the text that stands for it.
    Accessible.name: root.fileName !== "" ? root.fileName : t.messageBody.image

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
        source: root.refused ? "" : root.anonymous ? AuthorizedImages.publicUrl(root.drawnUrl) : AuthorizedImages.url(root.drawnUrl)
        visible: status === Image.Ready && !animation.animated
    }
    AuthorizedAnimation {
        id: animation
        objectName: "authorizedAnimation"
        anchors.fill: image
        visible: animated
        imageUrl: root.animatable && image.status === Image.Ready ? root.drawnUrl : ""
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
    Loader {
        id: tile
        active: root.unreadable
        sourceComponent: MessageFileTile {
            block: ({ url: root.originalUrl !== "" ? root.originalUrl : root.imageUrl, label: root.fileName })
            host: root.host
            size: root.unreadableSize
        }
    }
    HoverHandler { cursorShape: root.link ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler { onTapped: root.activate() }

    // The link, or the picture full screen once it has loaded.
    function activate() {
        if (root.link) {
            root.linkTapped(root.link)
            return
        }
        if (image.status !== Image.Ready || root.unreadable || typeof Router === "undefined")
            return
        AuthorizedImages.setOpeningRect(root.mapToItem(null, image.x + (image.width - image.paintedWidth) / 2,
                                                       image.y + (image.height - image.paintedHeight) / 2,
                                                       image.paintedWidth, image.paintedHeight))
        // The original, when the thumbnail stands for one; the page offers its download
        // when it cannot be read.
        const original = root.originalUrl !== "" ? root.originalUrl : root.imageUrl
        const tap = root.host ? root.host.document.tapAction(original) : ({ action: "none", target: "" })
        Router.pushNamed("/image-full-screen", {}, { imageUrl: original, fileName: root.fileName,
                                                     downloadHref: tap.action === "download" ? tap.target : "" })
    }
    // In a message, a Tab stop while it opens something (an unreadable picture's file tile is one of its own).
    activeFocusOnTab: host !== null && host.tabStop && !unreadable && (link !== "" || image.status === Image.Ready)
    Accessible.focusable: activeFocusOnTab
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            root.activate()
    }
    FocusRing {
        objectName: "authorizedImageFocusRing"
        anchors.margins: 1
        radius: 6
        shown: root.activeFocus
    }
}
