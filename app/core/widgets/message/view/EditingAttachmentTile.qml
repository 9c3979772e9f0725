import QtQuick
import Tavrel

// An attachment the message under edit already carries: the image, or the
// type and name; delete in the corner. A tap on the tile does nothing.
Item {
    id: root
    objectName: "editingAttachmentTile"
    property string fileName: ""
    property string extension: ""
    // The server URL path.
    property string url: ""
    property bool isImage: false
    signal remove()

    implicitWidth: 84
    implicitHeight: 96
    Accessible.role: Accessible.Graphic
    Accessible.name: fileName

    AttachmentTileFrame {
        anchors.fill: parent
    }

    // The upload's picture through the authorized image loader (credentials only to
    // the organization's own uploads).
    Image {
        id: picture
        objectName: "editingAttachmentPicture"
        anchors.fill: parent
        visible: root.isImage && status === Image.Ready
        source: root.isImage && root.url !== "" ? AuthorizedImages.url(AttachmentSupport.fullImageUrl(root.url)) : ""
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(root.width * Screen.devicePixelRatio, root.height * Screen.devicePixelRatio)
        // Rounded by a mask where the scene graph draws effects.
        readonly property real cornerRadius: 12
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: layer.enabled ? Qt.createComponent("RoundedMask.qml", Component.PreferSynchronous, picture) : null
    }
    SvgIcon {
        visible: root.isImage && picture.status !== Image.Ready
        anchors.centerIn: parent
        width: 28
        height: 28
        name: "image"
        color: Theme.scheme.onSurfaceVariant
    }

    Text {
        visible: !root.isImage
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -11
        width: parent.width - 12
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
        visible: !root.isImage
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        horizontalAlignment: Text.AlignHCenter
        text: root.fileName
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: 10
        color: Theme.scheme.onSurface
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    AttachmentCornerButton {
        objectName: "editingAttachmentRemove"
        iconName: "delete_icon"
        iconColor: Theme.scheme.error
        accessibleName: t.input.removeAttachment
        onTapped: root.remove()
    }
}
