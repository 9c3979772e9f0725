import QtQuick
import Tavrel

// An uploaded file in a message: its label, and whether it is downloading or
// downloaded. A tap downloads it once, then opens it.
Rectangle {
    id: tile
    objectName: "messageFileTile"
    property var block
    property Item host
    // The file's size in bytes, shown under its name; -1 when unknown.
    property real size: -1
    // Without a host a tap asks for the download here.
    signal downloadRequested(string href)
    property DownloadFilesCubit cubit: Holders.downloadFilesCubit
    readonly property string href: block ? block.url : ""
    readonly property var tap: host ? host.document.tapAction(href) : ({ action: "none", target: "" })
    // Organization uploads are listed under their server-relative path.
    readonly property string downloadHref: tap.action === "download" ? tap.target : href
    readonly property var entry: {
        if (!cubit)
            return { status: "none", progress: 0, localPath: "" }
        cubit.revision
        return cubit.entryFor(downloadHref)
    }
    readonly property bool downloaded: entry.status === "done"
    readonly property bool downloading: entry.status === "running"
    readonly property color accent: downloaded ? "#26C038" : Theme.scheme.primary

    implicitWidth: Math.min(220, row.implicitWidth + 24)
    implicitHeight: row.implicitHeight + 20
    width: implicitWidth
    radius: 8
    color: "transparent"
    border.width: 1
    border.color: Qt.rgba(Theme.scheme.outline.r, Theme.scheme.outline.g, Theme.scheme.outline.b, 0.4)
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.focusable: activeFocusOnTab
    Accessible.onPressAction: tile.activate()
    activeFocusOnTab: host ? host.tabStop : true
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            tile.activate()
    }
    // Inside the tile: a collapsed message clips at its edges.
    FocusRing {
        objectName: "messageFileTileFocusRing"
        anchors.margins: 1
        radius: tile.radius - 1
        shown: tile.activeFocus
    }

    // Downloads the file once, then opens it.
    function activate() {
        if (tile.downloading)
            return
        if (tile.downloaded) {
            tile.cubit.requestOpenFile(tile.entry.localPath, tile)
        } else if (tile.host) {
            tile.host.tapUrl(tile.href, tile)
        } else if (tile.href !== "") {
            tile.downloadRequested(tile.href)
        }
    }

    Row {
        id: row
        x: 12
        y: 10
        spacing: 10
        SvgIcon {
            width: 22
            height: 22
            anchors.verticalCenter: parent.verticalCenter
            name: "insert_drive_file"
            color: tile.accent
        }
        Row {
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            Column {
              anchors.verticalCenter: parent.verticalCenter
              Text {
                id: label
                width: Math.min(implicitWidth, 220 - 24 - 22 - 10 - 6 - 20)
                text: tile.block && tile.block.label !== "" ? tile.block.label : t.messageBody.file
                textFormat: Text.PlainText
                font: Theme.type.labelMedium
                color: Theme.textColors.primary
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                maximumLineCount: 2
              }
              Text {
                objectName: "messageFileSize"
                visible: tile.size >= 0
                text: tile.size >= 0 ? Utils.formatFileSize(tile.size) : ""
                textFormat: Text.PlainText
                font: Theme.type.labelSmall
                color: Theme.textColors.secondary
              }
            }
            Item {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                CircularProgress {
                    anchors.fill: parent
                    visible: tile.downloading
                    strokeWidth: 2.5
                    value: tile.entry.progress
                }
                SvgIcon {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    visible: !tile.downloading
                    name: tile.downloaded ? "check" : "download"
                    color: tile.accent
                }
            }
        }
    }

    TapHandler { onTapped: tile.activate() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
