import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tavrel

// The log screen: exports the log file and shows a snapshot of the event
// connections.
Rectangle {
    id: root
    objectName: "logsView"
    property bool canGoBack: false
    signal backRequested()
    // The actions; takes the log service and the connections from the container.
    readonly property alias model: viewModel

    color: Theme.scheme.surface

    LogsViewModel {
        id: viewModel
        onSnackBar: message => snackBars.show(message, Theme.scheme.inverseSurface)
        onShareSheetChanged: shareSheetOpen ? shareSheet.open() : shareSheet.close()
    }

    AppBar {
        id: bar
        squareTop: true
        objectName: "logsAppBar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: t.logs.title
        leading: IconButton {
            objectName: "logsBack"
            visible: root.canGoBack
            iconName: "arrow_left"
            iconColor: Theme.scheme.onSurface
            toolTip: t.appBar.back
            onClicked: root.backRequested()
        }
        actions: [
            TextButton {
                objectName: "getConnections"
                anchors.verticalCenter: parent.verticalCenter
                text: t.logs.getConnections
                onClicked: viewModel.getConnections()
            },
            IconButton {
                objectName: "shareLogs"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "share"
                toolTip: t.logs.share
                onClicked: viewModel.showShareLogsSheet()
            },
            IconButton {
                objectName: "downloadLogs"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "download"
                toolTip: t.logs.download
                onClicked: viewModel.saveLogsToDownloads()
            }
        ]
    }

    ListView {
        id: list
        objectName: "connectionList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        topMargin: 12
        bottomMargin: 12
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: viewModel.connections
        ScrollBar.vertical: ScrollBar {}

        delegate: Column {
            id: entry
            required property int index
            required property string baseUrlLine
            required property string orgIdLine
            required property string lastEventIdLine
            required property string queueIdLine
            required property string isActiveLine
            objectName: "connection_" + index
            width: ListView.view.width
            spacing: 4

            Column {
                width: parent.width
                spacing: 4
                Repeater {
                    // The five fixed lines of one connection.
                    model: [entry.baseUrlLine, entry.orgIdLine, entry.lastEventIdLine, entry.queueIdLine,
                            entry.isActiveLine]
                    delegate: Text {
                        required property string modelData
                        width: parent.width
                        text: modelData
                        textFormat: Text.PlainText
                        font: Theme.type.bodyMedium
                        color: Theme.scheme.onSurface
                        wrapMode: Text.WrapAnywhere
                    }
                }
            }
            TextButton {
                objectName: "disconnect_" + entry.index
                text: t.logs.disconnectEntry
                onClicked: viewModel.disconnectAt(entry.index)
            }
            TextButton {
                objectName: "delete_" + entry.index
                text: t.logs.deleteEntry
                foreground: Theme.scheme.error
                onClicked: viewModel.deleteAt(entry.index)
            }
        }
    }

    // The share sheet: the file's path and the way out.
    Popup {
        id: shareSheet
        objectName: "shareSheet"
        parent: T.Overlay.overlay
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: viewModel.closeShareSheet()
        width: parent ? Math.min(parent.width, 640) : 0
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        padding: 16
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }
        background: Rectangle {
            color: Theme.scheme.surfaceContainerLow
            radius: 16
            // Square lower corners: the sheet sits on the window's edge.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
        }
        contentItem: Column {
            spacing: 0
            Text {
                width: shareSheet.availableWidth
                text: t.logs.shareLogs
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "shareSheetPath"
                width: shareSheet.availableWidth
                text: viewModel.shareSheetPath
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.scheme.onSurfaceVariant
                wrapMode: Text.WrapAnywhere
            }
            Item { width: 1; height: 16 }
            Row {
                spacing: 12
                ElevatedButton {
                    objectName: "shareSheetShare"
                    iconName: "share"
                    text: t.logs.share
                    onClicked: viewModel.shareLogs()
                }
                TextButton {
                    objectName: "shareSheetClose"
                    text: t.logs.close
                    onClicked: viewModel.closeShareSheet()
                }
            }
        }
    }

    SnackBarHost {
        id: snackBars
        objectName: "logsSnackBars"
        anchors.fill: parent
        duration: viewModel.snackBarDuration
    }
}
