import QtQuick
import Tavrel

// A message's text and, when it links to pages, a card for each of the first two.
Column {
    id: root
    property var links: []
    default property alias html: slot.data
    spacing: 0

    Item {
        id: slot
        width: root.width
        implicitHeight: childrenRect.height
        height: implicitHeight
    }
    // Made only for a message that links to pages.
    Loader {
        active: root.links.length > 0
        visible: active
        sourceComponent: Column {
            topPadding: 8
            Repeater {
                model: root.links
                delegate: Item {
                    required property string modelData
                    width: Math.min(root.width, 480)
                    height: 112
                    LinkPreviewCard {
                        width: parent.width
                        link: parent.modelData
                    }
                }
            }
        }
    }
}
