import QtQuick
import Tavrel
import "AttachMenuSlot.js" as AttachMenuSlot

// The paper clip. A press opens the attach menu above the pointer; the
// application holds one attach menu at a time.
TapEffectIcon {
    id: root
    objectName: "attachFilesButton"
    signal pickFile()
    signal pickImage()

    padding: 6
    accessibleName: t.input.attachFiles

    SvgIcon {
        width: 24
        height: 24
        name: "attach_file"
        color: Theme.iconColors.primary
    }

    onTapDown: position => openMenu(position)

    function closeMenu() {
        AttachMenuSlot.close()
    }

    function openMenu(position) {
        AttachMenuSlot.close()
        const overlay = root.Window.contentItem
        if (!overlay || !root.visible)
            return
        const at = root.mapToItem(overlay, position.x, position.y)
        const menu = menuComponent.createObject(overlay, {leftOffset: at.x + 8, topOffset: at.y - 116})
        AttachMenuSlot.hold(menu)
    }

    Component {
        id: menuComponent
        AnimatedOverlay {
            id: overlay
            objectName: "attachMenu"
            origin: Item.BottomLeft
            isMenu: true
            onClosed: AttachMenuSlot.release(overlay)
            Column {
                width: 240
                height: 100
                padding: 8
                spacing: 4
                AttachmentAction {
                    objectName: "attachPickFile"
                    width: 224
                    iconName: "description"
                    label: t.attachmentButton.pickFile
                    onTapped: {
                        root.pickFile()
                        AttachMenuSlot.close()
                    }
                }
                AttachmentAction {
                    objectName: "attachPickImage"
                    width: 224
                    iconName: "image"
                    label: t.attachmentButton.pickImage
                    onTapped: {
                        root.pickImage()
                        AttachMenuSlot.close()
                    }
                }
            }
        }
    }
}
