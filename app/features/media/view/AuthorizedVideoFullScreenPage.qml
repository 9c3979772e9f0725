import QtQuick
import QtQuick.Controls
import Tavrel

// A video on black, fitted to the window, played with sound by the application's
// player, with play, pause and position controls. Escape or the back button closes
// the page, which stops the player.
Rectangle {
    id: page
    objectName: "videoFullScreen"
    property string screenName: "AuthorizedVideoFullScreenPage"
    property string fileUrl
    signal backRequested()

    color: "black"
    focus: true
    Keys.onEscapePressed: page.backRequested()
    Keys.onSpacePressed: if (video.player) video.player.togglePause()
    Component.onCompleted: forceActiveFocus()
    // The keys land on play or pause; before the player is there, on the page (Space plays).
    readonly property Item firstFocus: playButton.visible ? playButton : page
    // Made before the stack placed it in the window: the keys come in once it shows.
    StackView.onActivated: Accessibility.keysIfLost(page, firstFocus)
    // Escape closes the page wherever the keys are (the page covers the window).
    Shortcut {
        sequences: [StandardKey.Cancel]
        // Also while the page still fades in.
        enabled: page.visible && (page.StackView.status === StackView.Active
                                  || page.StackView.status === StackView.Activating)
        onActivated: page.backRequested()
    }

    readonly property alias video: video
    readonly property bool failed: !video.loading && video.error !== ""

    AuthorizedVideo {
        id: video
        fullScreen: true
        fileUrl: page.fileUrl
    }

    VideoView {
        objectName: "fullVideo"
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height * video.aspectRatio)
        height: width / video.aspectRatio
        player: video.player
        smooth: false
        TapHandler {
            onTapped: if (video.player) video.player.togglePause()
        }
    }

    // Controls: play or pause, the position and the time.
    Item {
        id: controls
        visible: !page.failed && video.player !== null
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 56
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.6) }
            }
        }
        IconButton {
            id: playButton
            objectName: "videoPlayPause"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: video.player && !video.player.paused ? "pause" : "play_arrow"
            iconColor: "white"
            toolTip: video.player && !video.player.paused ? t.messageBody.pause : t.messageBody.play
            onClicked: video.player.togglePause()
        }
        Text {
            id: time
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            readonly property real position: video.player ? video.player.position : 0
            readonly property real duration: video.player ? video.player.duration : 0
            function clock(seconds) {
                const s = Math.max(0, Math.floor(seconds))
                return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0")
            }
            text: clock(position) + " / " + clock(duration)
            textFormat: Text.PlainText
            font: Theme.type.labelMedium
            color: "white"
        }
        Item {  // the position indicator
            id: track
            anchors.left: playButton.right
            anchors.right: time.left
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            height: 24
            Accessible.role: Accessible.Slider
            Accessible.name: time.text
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.3)
                Rectangle {
                    width: time.duration > 0 ? parent.width * Math.min(1, time.position / time.duration) : 0
                    height: parent.height
                    radius: 2
                    color: "white"
                }
            }
            TapHandler {
                onTapped: if (time.duration > 0) video.player.seekTo(time.duration * point.position.x / track.width)
            }
        }
    }

    CircularProgress {
        objectName: "videoLoading"
        anchors.centerIn: parent
        visible: video.loading
        width: 32
        height: 32
        strokeWidth: 3
        color: "white"
    }

    Rectangle {
        objectName: "videoError"
        visible: page.failed
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, errorText.implicitWidth + 24)
        height: errorText.implicitHeight + 24
        radius: 10
        color: Theme.scheme.surface
        Text {
            id: errorText
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            text: t.messageBody.videoFailed
            font: Theme.type.labelMedium
            color: Theme.scheme.onSurface
            wrapMode: Text.Wrap
        }
    }

    IconButton {
        objectName: "videoBack"
        x: 8
        y: 8
        iconName: "arrow_back_rounded"
        iconColor: "white"
        toolTip: t.messageBody.back
        onClicked: page.backRequested()
    }
}
