import QtQuick
import Tavrel

// The card of a chat context menu at a pointer position: 270 wide, opening
// downwards when more than 56 pixels are left below the pointer.
AnimatedOverlay {
    id: root
    objectName: "chatContextMenu"
    property Component menu
    // The pointer, in the window's coordinates.
    property point position
    signal closeRequested()

    readonly property var placement: MessageViews.chatMenuPlacement(Qt.size(width, height), position)
    leftOffset: placement.left
    topOffset: placement.down ? placement.top : undefined
    bottomOffset: placement.down ? undefined : placement.bottom
    origin: placement.down ? Item.TopLeft : Item.BottomLeft
    isMenu: true
    onClosed: root.closeRequested()

    Item {
        width: 270
        height: loader.height + 16
        Loader {
            id: loader
            y: 8
            width: 270
            sourceComponent: root.menu
        }
    }
}
