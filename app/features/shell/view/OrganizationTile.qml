import QtQuick
import Tavrel

// An organization's image on a tile with 8 px corners; its initials while the
// image is missing or cannot be loaded.
Rectangle {
    id: root
    property string imageUrl
    property string name

    radius: 8
    clip: true
    color: Theme.cardColors.background

    Text {
        objectName: "organizationInitials"
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: {
            const words = root.name.trim().split(/\s+/).filter(w => w.length > 0)
            return words.slice(0, 2).map(w => w[0]).join("").toUpperCase()
        }
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(root.height * 0.38)
        font.weight: Font.DemiBold
        color: Theme.scheme.primary
    }
    Image {
        id: picture
        anchors.fill: parent
        source: root.imageUrl
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        // A fixed size: one bound to the tile's, which grows while the row lays
        // out, restarts the download and can leave it loading for good.
        sourceSize: Qt.size(128, 128)
    }
}
