import QtQuick
import QtQuick.Controls
import Tavrel

// The downloads button of the conversation headers: hidden while nothing was
// downloaded; a ring while files arrive, a check mark when the last one ends, a
// pulse when a listed file is asked for again. A press opens the list.
Item {
    id: root
    objectName: "downloadFilesButton"
    property DownloadFilesCubit cubit: Holders.downloadFilesCubit
    readonly property color green: "#26C038"
    readonly property bool empty: !cubit || cubit.isEmpty
    readonly property bool markShown: cubit !== null && cubit.isFinished && reactions.showFinishedMark
    readonly property bool ringShown: cubit !== null && !cubit.isFinished && !reactions.showFinishedMark

    visible: !empty
    implicitWidth: empty ? 0 : 40
    implicitHeight: empty ? 0 : 40

    function openPopup() { popup.open() }

    DownloadButtonReactions {
        id: reactions
        cubit: root.cubit
        onPulse: pulse.restart()
    }

    CircularProgress {
        objectName: "downloadFilesRing"
        anchors.centerIn: parent
        width: 36
        height: 36
        strokeWidth: 2.5
        visible: root.ringShown
        value: root.cubit ? root.cubit.lastProgress : 0
    }

    IconButton {
        id: button
        objectName: "downloadFilesIconButton"
        anchors.centerIn: parent
        toolTip: t.downloadFiles.downloads
        iconName: ""
        onClicked: popup.opened ? popup.close() : popup.open()

        transform: Scale {
            id: pulseScale
            origin.x: button.width / 2
            origin.y: button.height / 2
        }

        Item {
            anchors.centerIn: parent
            width: 24
            height: 24

            SvgIcon {
                id: checkIcon
                objectName: "downloadFinished"
                anchors.fill: parent
                name: "check"
                color: root.green
                opacity: root.markShown ? 1 : 0
                y: root.markShown ? 0 : -height
                scale: root.markShown ? 1 : 0.4
                Behavior on opacity { NumberAnimation { duration: 250 } }
                Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.InOutBounce } }
                Behavior on scale { NumberAnimation { duration: 250; easing.type: Easing.OutElastic } }
            }
            SvgIcon {
                id: downloadIcon
                objectName: "downloadInProgress"
                anchors.fill: parent
                name: "download"
                color: root.cubit && root.cubit.isFinished && !root.cubit.hasFailed ? root.green : Theme.textColors.secondary
                opacity: root.markShown ? 0 : 1
                scale: root.markShown ? 0.6 : 1
                Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
                Behavior on scale { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            }
        }
    }

    SequentialAnimation {
        id: pulse
        NumberAnimation { target: pulseScale; properties: "xScale,yScale"; from: 1; to: 1.15; duration: 210; easing.type: Easing.OutQuad }
        NumberAnimation { target: pulseScale; properties: "xScale,yScale"; from: 1.15; to: 1; duration: 210; easing.type: Easing.InQuad }
    }

    Popup {
        id: popup
        objectName: "downloadFilesPopup"
        readonly property real arrowOffset: 120 - 7
        x: Math.round(root.width / 2 - 120 - padding)
        y: root.height + 4
        padding: 0
        topPadding: 6
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.InOutQuad } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InOutQuad } }

        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 6
                radius: 8
                color: Theme.scheme.surface
                border.width: 1
                border.color: Theme.style.divider
            }
            Item {
                // The upper half of a diamond: the arrow, drawn over the body's edge.
                x: popup.arrowOffset
                width: 14
                height: 7
                clip: true
                Rectangle {
                    x: 2; y: 2; width: 10; height: 10
                    rotation: 45
                    antialiasing: true
                    color: Theme.scheme.surface
                    border.width: 1
                    border.color: Theme.style.divider
                }
            }
        }

        contentItem: DownloadFilesPopupContent {
            cubit: root.cubit
            clip: true
        }
    }
}
