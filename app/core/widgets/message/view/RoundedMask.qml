import QtQuick
import Qt5Compat.GraphicalEffects

// A layer effect that rounds the corners of the item it is set on, by the item's
// `cornerRadius`; an item with `squareRight` keeps its right corners square. A file of
// its own, made by address (Qt.createComponent) where a layer asks for it, so the effects
// module, and the shader compiler it links, load with the first rounded picture rather
// than with every conversation.
OpacityMask {
    id: mask
    readonly property Item target: source && source.sourceItem ? source.sourceItem : null
    readonly property real radius: target && target.cornerRadius !== undefined ? target.cornerRadius : 0
    readonly property bool squareRight: !!target && target.squareRight === true

    maskSource: Item {
        width: mask.width
        height: mask.height
        Rectangle {
            width: parent.width + (mask.squareRight ? mask.radius : 0)
            height: parent.height
            radius: mask.radius
        }
    }
}
