import QtQuick
import Tavrel

// A card under a message for one of its links: the page's picture (or its site's
// icon, or a link icon), title and description. A tap opens the link.
Item {
    id: card
    objectName: "linkPreviewCard"
    property string link
    readonly property color background: {
        const base = Theme.scheme.surfaceContainerHighest
        return Qt.rgba(base.r, base.g, base.b, 0.5)
    }
    implicitWidth: 360
    implicitHeight: 104
    Accessible.role: Accessible.Link
    Accessible.name: preview.title

    LinkPreview {
        id: preview
        link: card.link
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: card.background
    }

    // The picture: the page's, else its site's icon, else a link icon.
    Item {
        id: square
        width: 104
        height: 104
        visible: !preview.loading
        // Rounded on the card's side by a mask where the scene graph draws effects.
        readonly property real cornerRadius: 10
        readonly property bool squareRight: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: layer.enabled ? Qt.createComponent("RoundedMask.qml", Component.PreferSynchronous, square) : null
        Rectangle {
            anchors.fill: parent
            color: Theme.scheme.surfaceContainerHigh
            visible: picture.status !== Image.Ready
            SvgIcon {
                anchors.centerIn: parent
                width: 28
                height: 28
                name: "link"
                color: Theme.scheme.onSurfaceVariant
            }
        }
        Image {
            id: picture
            objectName: "linkPreviewPicture"
            property int attempt: 0  // 0: the page's picture, 1: the site's icon
            anchors.fill: parent
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize: Qt.size(208, 208)
            source: attempt === 0 && preview.image !== "" ? AuthorizedImages.publicUrl(preview.image)
                    : preview.favicon !== "" && attempt <= 1 ? AuthorizedImages.publicUrl(preview.favicon) : ""
            onStatusChanged: if (status === Image.Error) attempt = preview.image !== "" && attempt === 0 ? 1 : 2
            visible: status === Image.Ready
        }
        Connections {
            target: preview
            function onLinkChanged() { picture.attempt = 0 }
        }
    }

    Column {
        visible: !preview.loading
        anchors.left: square.right
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            objectName: "linkPreviewTitle"
            width: parent.width
            text: preview.title
            textFormat: Text.PlainText
            font.family: Theme.type.titleSmall.family
            font.pixelSize: Theme.type.titleSmall.pixelSize
            font.weight: Font.DemiBold
            color: Theme.scheme.onSurface
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "linkPreviewDescription"
            width: parent.width
            visible: text !== ""
            text: preview.description
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.scheme.onSurfaceVariant
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    TapHandler {
        onTapped: Utils.launchUrlSafely(card, card.link)
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
