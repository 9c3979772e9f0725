import QtQuick
import Tavrel

// The floating call window over the whole application: a header that drags
// it, the call page, a corner handle that resizes it. Normal and full-screen
// windows sit over a darkened barrier that swallows input; a minimized window
// fades out (and shrinks into the dock rectangle when there is one) while the
// page, and the call's sound, go on.
Item {
    id: root
    objectName: "callModal"
    property string meetUrl
    property bool minimized: false
    property bool fullscreen: false
    property bool hasDockRect: false
    // In the window's coordinates.
    property rect dockRect
    // Left, top, right and bottom insets of the area as x, y, width and height.
    property rect safeInsets: Qt.rect(0, 0, 0, 0)
    // The page in the window: the call web view unless a test gives another
    // (which gets `meetUrl` too).
    property Component page: null
    readonly property alias layout: layout
    signal closeRequested()
    signal minimizeRequested()
    signal restoreRequested()
    signal toggleFullscreenRequested()
    signal externalLinkRequested(url url)

    readonly property int duration: 200

    CallWindowLayout {
        id: layout
        areaWidth: root.width
        areaHeight: root.height
        safeInsets: root.safeInsets
        minimized: root.minimized
        fullscreen: root.fullscreen
        hasDock: root.hasDockRect
        dockRect: {
            if (!root.hasDockRect)
                return Qt.rect(0, 0, 0, 0)
            const p = root.mapFromItem(null, root.dockRect.x, root.dockRect.y)
            return Qt.rect(p.x, p.y, root.dockRect.width, root.dockRect.height)
        }
    }

    // Black at 25 %: the rest of the application takes no input.
    Rectangle {
        objectName: "callBarrier"
        anchors.fill: parent
        color: "#40000000"
        visible: opacity > 0
        opacity: layout.barrier ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: root.duration; easing.type: Easing.OutCubic } }
        MouseArea {
            anchors.fill: parent
            enabled: layout.barrier
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }
    }

    Item {
        id: callWindow
        objectName: "callWindow"
        x: layout.shownX
        y: layout.shownY
        width: layout.shownWidth
        height: layout.shownHeight
        opacity: root.minimized ? 0 : 1
        enabled: layout.interactive
        // Follows the pointer while dragged or resized; animates mode changes.
        readonly property bool animated: shown && !dragArea.pressed && !resizeArea.pressed
        property bool shown: false
        Component.onCompleted: Qt.callLater(() => callWindow.shown = true)
        Behavior on x { enabled: callWindow.animated; NumberAnimation { duration: root.duration; easing.type: Easing.OutCubic } }
        Behavior on y { enabled: callWindow.animated; NumberAnimation { duration: root.duration; easing.type: Easing.OutCubic } }
        Behavior on width { enabled: callWindow.animated; NumberAnimation { duration: root.duration; easing.type: Easing.OutCubic } }
        Behavior on height { enabled: callWindow.animated; NumberAnimation { duration: root.duration; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: root.duration; easing.type: Easing.OutCubic } }

        // Elevation 12: a file of its own, so the effects module loads with the first call only.
        Loader {
            anchors.fill: frame
            anchors.topMargin: 6
            source: "CallWindowGlow.qml"
        }

        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 12
            color: Theme.scheme.surface
            clip: true

            Rectangle {
                id: header
                objectName: "callHeader"
                width: parent.width
                height: 52
                radius: 12
                color: Theme.scheme.surfaceContainerHighest
                // Square lower corners under the rounded top.
                Rectangle {
                    width: parent.width
                    height: 12
                    anchors.bottom: parent.bottom
                    color: parent.color
                }

                Row {
                    x: 12
                    y: 10
                    height: 40
                    spacing: 8
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        name: "call"
                        color: Theme.scheme.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: t.call.title
                        font: Theme.type.titleMedium
                        color: Theme.scheme.onSurface
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }

                // Drags the window in the normal mode.
                MouseArea {
                    id: dragArea
                    objectName: "callDragArea"
                    anchors.fill: parent
                    enabled: layout.mode === "normal"
                    cursorShape: enabled ? Qt.SizeAllCursor : Qt.ArrowCursor
                    property point last
                    onPressed: mouse => last = mapToItem(root, mouse.x, mouse.y)
                    onPositionChanged: mouse => {
                        const p = mapToItem(root, mouse.x, mouse.y)
                        layout.drag(p.x - last.x, p.y - last.y)
                        last = p
                    }
                }

                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    y: 10
                    spacing: 4
                    IconButton {
                        objectName: "callMinimizeButton"
                        iconName: root.minimized ? "unfold_more" : "minimize"
                        iconColor: Theme.scheme.onSurface
                        toolTip: root.minimized ? t.call.restore : t.call.minimize
                        onClicked: root.minimized ? root.restoreRequested() : root.minimizeRequested()
                    }
                    IconButton {
                        objectName: "callFullscreenButton"
                        iconName: root.fullscreen ? "fullscreen_exit" : "fullscreen"
                        iconColor: Theme.scheme.onSurface
                        toolTip: root.fullscreen ? t.call.exitFullscreen : t.call.fullscreen
                        onClicked: root.toggleFullscreenRequested()
                    }
                    IconButton {
                        objectName: "callCloseButton"
                        iconName: "close"
                        iconColor: Theme.scheme.onSurface
                        toolTip: t.call.close
                        onClicked: root.closeRequested()
                    }
                }
            }
            AppDivider {
                y: header.height
                width: parent.width
            }
            Loader {
                id: pageLoader
                objectName: "callPage"
                y: header.height + 1
                width: parent.width
                height: layout.pageHeight
                enabled: !root.minimized
                Behavior on height { enabled: callWindow.animated; NumberAnimation { duration: root.duration; easing.type: Easing.OutCubic } }
                // The web engine loads only with the first call.
                sourceComponent: root.page ? root.page : Qt.createComponent("CallWebView.qml")
                onLoaded: {
                    item.meetUrl = Qt.binding(() => root.meetUrl)
                    if (item.externalLinkRequested)
                        item.externalLinkRequested.connect(url => root.externalLinkRequested(url))
                }
            }
        }

        // Resizes the window in the normal mode.
        Item {
            objectName: "callResizeHandle"
            visible: layout.mode === "normal"
            width: 18 + 24
            height: 18 + 24
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            SvgIcon {
                anchors.centerIn: parent
                width: 18
                height: 18
                name: "open_in_full"
                color: Theme.scheme.onSurfaceVariant
                rotation: 90
            }
            MouseArea {
                id: resizeArea
                anchors.fill: parent
                cursorShape: Qt.SizeFDiagCursor
                property point last
                onPressed: mouse => last = mapToItem(root, mouse.x, mouse.y)
                onPositionChanged: mouse => {
                    const p = mapToItem(root, mouse.x, mouse.y)
                    layout.resize(p.x - last.x, p.y - last.y)
                    last = p
                }
            }
        }
    }
}
