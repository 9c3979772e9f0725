import QtQuick
import QtQuick.Controls
import Tavrel

// The list of this run's downloads: 240 wide, at most 260 high. A finished row opens
// its file, a failed one starts again.
Item {
    id: root
    objectName: "downloadFilesPopupContent"
    property DownloadFilesCubit cubit
    readonly property color green: "#26C038"
    readonly property var files: cubit ? cubit.files : null
    readonly property int count: files ? files.count : 0

    implicitWidth: 240
    implicitHeight: count === 0 ? 72 : Math.min(260, list.contentHeight)

    Text {
        objectName: "downloadFilesEmpty"
        anchors.centerIn: parent
        visible: root.count === 0
        text: t.downloadFiles.noDownloads
        font: Theme.type.bodyMedium
        color: Theme.textColors.secondary
    }

    ListView {
        id: list
        objectName: "downloadFilesList"
        anchors.fill: parent
        visible: root.count > 0
        clip: true
        model: root.files
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        delegate: ItemDelegate {
            id: row
            required property int index
            required property string fileName
            required property string status
            required property real progress
            required property string progressText
            required property string localPath
            required property string href
            objectName: "downloadRow_" + index
            width: ListView.view.width
            height: 56
            padding: 0
            leftPadding: 12
            rightPadding: 8
            hoverEnabled: status !== "running"
            Accessible.name: fileName
            readonly property string subtitle: status === "done" ? t.downloadFiles.ready
                                              : status === "failed" ? t.downloadFiles.failed
                                              : progressText

            onClicked: {
                if (status === "done")
                    root.cubit.requestOpenFile(localPath, row)
                else if (status === "failed")
                    root.cubit.requestDownload(href)
            }

            background: Rectangle {
                readonly property color base: Theme.textColors.primary
                color: Qt.rgba(base.r, base.g, base.b, row.down ? 0.10 : row.hovered ? 0.05 : 0)
                AppDivider {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    visible: row.index < root.count - 1
                }
            }

            contentItem: Row {
                spacing: 12
                Item {
                    width: 32
                    height: 32
                    anchors.verticalCenter: parent.verticalCenter
                    CircularProgress {
                        objectName: "downloadRowProgress"
                        anchors.fill: parent
                        visible: row.status === "running"
                        strokeWidth: 3
                        value: row.progress
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        visible: row.status === "done"
                        color: Qt.rgba(0x26 / 255, 0xC0 / 255, 0x38 / 255, 0.15)
                        SvgIcon {
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            name: "check"
                            color: root.green
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        visible: row.status === "failed"
                        readonly property color base: Theme.scheme.error
                        color: Qt.rgba(base.r, base.g, base.b, 0.12)
                        SvgIcon {
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            name: "refresh"
                            color: Theme.scheme.error
                        }
                    }
                }
                Column {
                    width: row.availableWidth - 44
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        text: row.fileName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Theme.type.bodyMedium
                        color: Theme.textColors.primary
                    }
                    Text {
                        objectName: "downloadRowSubtitle"
                        width: parent.width
                        text: row.status === "failed" ? row.subtitle + " · " + t.downloadFiles.retry : row.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.type.bodySmall
                        color: row.status === "failed" ? Theme.scheme.error : Theme.textColors.secondary
                    }
                }
            }
        }
    }
}
