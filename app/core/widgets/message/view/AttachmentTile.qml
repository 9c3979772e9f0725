import QtQuick
import Tavrel

// One upload of the composer: preview or type, size and name, progress while it
// runs, and stop or remove in the corner. A finished image opens full screen.
Item {
    id: root
    objectName: "attachmentTile"
    property string localId: ""
    property string fileName: ""
    property string extension: ""
    property real size: 0
    property bool isImage: false
    property bool isUploading: false
    property bool isUploaded: !isUploading
    property var bytesSent: undefined
    property var bytesTotal: undefined
    // The preview source (createAttachmentImageProvider); empty for none.
    property url previewSource: ""
    // The upload's server path, once finished.
    property string serverPath: ""
    readonly property real progress: AttachmentSupport.progress(bytesSent === undefined || bytesSent === null ? -1 : bytesSent,
                                                                 bytesTotal === undefined || bytesTotal === null ? -1 : bytesTotal)
    readonly property bool hasPreview: isImage && previewSource.toString() !== ""
    signal remove()
    signal cancel()

    implicitWidth: 96
    implicitHeight: 92
    Accessible.role: Accessible.Graphic
    Accessible.name: fileName

    AttachmentTileFrame {
        id: frame
        anchors.fill: parent
    }

    Image {
        id: preview
        objectName: "attachmentPreview"
        anchors.fill: parent
        visible: root.hasPreview && status === Image.Ready
        source: AttachmentSupport.ready && root.hasPreview ? root.previewSource : ""
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(root.width * Screen.devicePixelRatio, root.height * Screen.devicePixelRatio)
        // Rounded by a mask where the scene graph draws effects.
        readonly property real cornerRadius: 12
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: layer.enabled ? Qt.createComponent("RoundedMask.qml", Component.PreferSynchronous, preview) : null
    }

    Item {
        anchors.fill: parent
        anchors.bottomMargin: 22
        visible: !root.hasPreview || preview.status !== Image.Ready
        Column {
            anchors.centerIn: parent
            width: parent.width - 12
            spacing: 2
            SvgIcon {
                visible: root.isImage
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                name: "image"
                color: Theme.scheme.onSurfaceVariant
            }
            Text {
                objectName: "attachmentExtension"
                visible: !root.isImage
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.extension.toUpperCase()
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                font.letterSpacing: 0.5
                color: Theme.scheme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "attachmentSize"
                visible: !root.isImage
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Utils.formatFileSize(root.size)
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.scheme.onSurfaceVariant
                elide: Text.ElideRight
            }
        }
    }
    Text {
        objectName: "attachmentName"
        visible: !root.isImage
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        text: root.fileName
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: 10
        color: Theme.scheme.onSurface
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    // Tap and cursor under the veil, which lets the pointer through.
    MouseArea {
        anchors.fill: parent
        cursorShape: root.isImage ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            if (root.isImage && root.isUploaded && !root.isUploading && root.serverPath !== "")
                AttachmentSupport.openFullScreenImage(root.serverPath)
        }
    }

    Item {
        id: veil
        objectName: "attachmentVeil"
        anchors.fill: parent
        visible: root.isUploading
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.scheme.surface
            opacity: 0.65
        }
        Column {
            anchors.centerIn: parent
            spacing: 8
            CircularProgress {
                objectName: "attachmentProgress"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                strokeWidth: 3
                value: root.progress
            }
            Text {
                objectName: "attachmentPercent"
                visible: root.progress >= 0
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.progress >= 0 ? AttachmentSupport.percentText(root.progress) : ""
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.scheme.onSurface
            }
        }
    }

    AttachmentCornerButton {
        objectName: root.isUploading ? "attachmentStop" : "attachmentRemove"
        iconName: root.isUploading ? "stop" : "close"
        iconColor: root.isUploading ? Theme.scheme.error : Theme.scheme.onSurfaceVariant
        accessibleName: root.isUploading ? t.input.stopUpload : t.input.removeAttachment
        onTapped: root.isUploading ? root.cancel() : root.remove()
    }
}
