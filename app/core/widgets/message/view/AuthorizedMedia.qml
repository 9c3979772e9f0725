import QtQuick
import Tavrel

// A video upload of a message: the first frame of the video, muted, at most 360 wide
// with a play button that opens the full-screen player; an error box when it fails.
Item {
    id: root
    objectName: "authorizedMedia"
    property string href
    property string label
    property Item host
    property real maxWidth: 360
    // A file the player refuses (no video it may read) is offered for download instead.
    readonly property bool refused: !video.loading && video.refused
    readonly property bool failed: !video.loading && video.error !== "" && !refused
    readonly property alias video: video

    // The width without the limit.
    readonly property real naturalWidth: refused ? fileTile.implicitWidth : failed ? 320 : 360
    implicitWidth: Math.min(naturalWidth, maxWidth)
    implicitHeight: refused ? fileTile.implicitHeight : failed ? errorBox.implicitHeight : implicitWidth / video.aspectRatio
    Accessible.role: failed ? Accessible.StaticText : Accessible.Button
    Accessible.name: failed ? t.messageBody.videoFailed : t.messageBody.play
    // The file tile speaks for itself.
    Accessible.ignored: refused

    AuthorizedVideo {
        id: video
        fileUrl: root.href
        // A row kept for reuse, or a page under another, shows no video: its player goes.
        active: root.visible
    }

    MessageFileTile {
        id: fileTile
        visible: root.refused
        block: ({ url: root.href, label: root.label })
        host: root.host
    }

    Rectangle {
        id: frame
        width: root.implicitWidth
        height: root.implicitHeight
        visible: !root.failed && !root.refused
        radius: 10
        color: "black"
        // Rounded by a mask where the scene graph draws effects.
        readonly property real cornerRadius: radius
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: layer.enabled ? Qt.createComponent("RoundedMask.qml", Component.PreferSynchronous, frame) : null
        VideoView {
            objectName: "videoPreview"
            anchors.fill: parent
            player: video.player
            smooth: false
        }
    }
    Rectangle {  // the play button
        anchors.centerIn: frame
        visible: !root.failed && !root.refused
        width: 52
        height: 52
        radius: 26
        color: Qt.rgba(0, 0, 0, 0.35)
        SvgIcon {
            anchors.centerIn: parent
            width: 32
            height: 32
            name: "play_arrow"
            color: "white"
        }
    }
    // The full-screen player loads the video itself: a preview still loading opens it too.
    function activate() {
        if (!root.failed && !root.refused && typeof Router !== "undefined")
            Router.pushNamed("/video-full-screen", {}, { fileUrl: root.href })
    }
    TapHandler {
        enabled: !root.failed && !root.refused
        onTapped: root.activate()
    }
    // In a message, a Tab stop (a refused video's file tile is one of its own).
    activeFocusOnTab: host !== null && host.tabStop && !failed && !refused
    Accessible.focusable: activeFocusOnTab
    Accessible.onPressAction: root.activate()
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            root.activate()
    }
    FocusRing {
        objectName: "authorizedMediaFocusRing"
        anchors.fill: frame
        anchors.margins: 1
        radius: 9
        shown: root.activeFocus && frame.visible
    }
    HoverHandler {
        enabled: !root.failed && !root.refused
        cursorShape: Qt.PointingHandCursor
    }

    Rectangle {
        id: errorBox
        objectName: "videoError"
        visible: root.failed
        width: root.implicitWidth
        implicitHeight: errorRow.implicitHeight + 24
        radius: 10
        color: Theme.scheme.surface
        border.width: 1
        border.color: Theme.scheme.outlineVariant
        Row {
            id: errorRow
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10
            SvgIcon {
                id: errorIcon
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                name: "error_outline"
                color: "#F44336"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - errorIcon.width - parent.spacing
                text: t.messageBody.videoFailed
                font: Theme.type.labelMedium
                color: Theme.scheme.onSurface
                wrapMode: Text.Wrap
            }
        }
    }
}
