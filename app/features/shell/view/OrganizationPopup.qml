import QtQuick
import QtQuick.Controls
import Tavrel

// The organization tile's popup: one "Delete organization" action, with an
// arrow pointing at the tile.
Popup {
    id: root
    objectName: "organizationPopup"
    // The organization it acts on: what a screen reader calls the popup.
    property string title: ""
    signal removeRequested()

    // Named on its own item (a popup takes no name of its own).
    Binding {
        target: root.contentItem && root.contentItem.parent ? root.contentItem.parent.Accessible : null
        property: "name"
        value: root.title
    }

    // Below the tile, its arrow under the tile's centre.
    x: Math.round((parent ? parent.width : 0) / 2 - arrowOffset - 7)
    y: parent ? parent.height + 4 : 0
    property real arrowOffset: 24
    padding: 8
    topPadding: 8 + 6
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The keys go to its entry as it starts to show (a key pressed while it fades
    // in is kept) and, when it closes, back where they were.
    property Item focusBefore: null
    onAboutToShow: {
        const window = parent ? parent.Window.window : null
        focusBefore = window ? window.activeFocusItem : null
        Accessibility.trapFocus(entries)
        deleteEntry.forceActiveFocus(Qt.PopupFocusReason)
    }
    onClosed: {
        const target = focusBefore
        focusBefore = null
        Accessibility.giveFocusBack(parent ? parent.Window.window : null, target, entries)
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.InOutQuad } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InOutQuad } }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 6
            radius: 8
            color: Theme.scheme.surface
            border.width: 1
            border.color: Theme.style.divider
        }
        Item {
            // The upper half of a diamond: the arrow, drawn over the body's edge.
            x: root.arrowOffset
            width: 14
            height: 7
            clip: true
            Rectangle {
                x: 2; y: 2; width: 10; height: 10
                rotation: 45
                antialiasing: true
                color: Theme.scheme.surface
                border.width: 1
                border.color: Theme.style.divider
            }
        }
    }

    contentItem: Column {
        id: entries
        width: 220
        ItemDelegate {
            id: deleteEntry
            objectName: "deleteOrganizationButton"
            width: 220
            height: 40
            text: t.organizations.deleteOrganization
            Accessible.name: text
            font: Theme.type.labelLarge
            contentItem: Text {
                text: parent.text
                textFormat: Text.PlainText
                font: parent.font
                color: Theme.scheme.error
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
            }
            // Space, Enter and Return press it.
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: event => { if (!event.isAutoRepeat) deleteEntry.clicked() }
            Keys.onEnterPressed: event => { if (!event.isAutoRepeat) deleteEntry.clicked() }
            background: Rectangle {
                radius: 8
                readonly property color base: Theme.scheme.error
                color: Qt.rgba(base.r, base.g, base.b, parent.down ? 0.16 : parent.hovered || parent.activeFocus ? 0.08 : 0)
                FocusRing {
                    objectName: "deleteOrganizationFocusRing"
                    anchors.margins: 0
                    shown: deleteEntry.activeFocus
                }
            }
            onClicked: root.removeRequested()
        }
    }
}
