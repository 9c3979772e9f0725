import QtQuick
import QtQuick.Templates as T
import Tavrel

// A modal dialog with 12-pixel corners, a title, content and a row of buttons
// (put buttons into `actions`). Escape closes it.
T.Dialog {
    id: control
    default property alias content: body.data
    property alias actions: actionRow.data
    // A dialog that draws its own heading still names itself by `title`; it hides the standard one.
    property bool titleShown: true

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    // The item that takes the keys as the dialog starts to show, so what is
    // typed while it opens lands there; none leaves them on the dialog.
    property Item firstFocus: null
    // Closed, the dialog gives the keys back to where they were (its nearest
    // shown ancestor if that item is hidden now), unless another popup took them.
    property Item focusBefore: null
    function ownWindow() { return parent ? parent.Window.window : null }
    onAboutToShow: {
        const window = ownWindow()
        focusBefore = window ? window.activeFocusItem : null
        // Tab stays among the dialog's own controls, from the first key on.
        if (contentItem && contentItem.parent) Accessibility.trapFocus(contentItem.parent)
        if (firstFocus) firstFocus.forceActiveFocus(Accessibility.keysReason())
        // Modal, it keeps the keys until it starts to close.
        if (modal && contentItem && contentItem.parent) Accessibility.holdKeys(contentItem.parent, true)
    }
    onAboutToHide: if (contentItem && contentItem.parent) Accessibility.holdKeys(contentItem.parent, false)
    // Without a field of its own to take them, the keys go on to its first control once it shows;
    // either way its name is said.
    onOpened: {
        if (!firstFocus) Accessibility.enterScope(contentItem.parent, null, control.title)
        else Accessibility.announceScope(contentItem.parent, control.title)
    }
    onClosed: {
        const target = focusBefore
        focusBefore = null
        const window = ownWindow()
        if (!keysHandedOver)
            Accessibility.giveFocusBack(window, target, contentItem.parent)
        else if (window && keysTaker && keysTaker.visible && !Accessibility.holds(keysTaker, window.activeFocusItem))
            Accessibility.passKeys(keysTaker)
        keysHandedOver = false
        keysTaker = null
    }
    // The dialog's work opened something that asks for the keys (a conversation's composer):
    // from then on they may leave the dialog for it, and stay there once it has closed.
    property bool keysHandedOver: false
    property Item keysTaker: null
    function handOverKeys() {
        keysHandedOver = true
        if (contentItem && contentItem.parent) Accessibility.holdKeys(contentItem.parent, false)
    }
    Connections {
        target: control.keysHandedOver ? control.ownWindow() : null
        function onActiveFocusItemChanged() {
            const window = control.ownWindow()
            const item = window.activeFocusItem
            if (item && item !== window.contentItem && !Accessibility.holds(control.contentItem.parent, item))
                control.keysTaker = item
        }
    }
    padding: 24
    topPadding: 16
    implicitWidth: Math.min(560, Math.max(280, implicitContentWidth + leftPadding + rightPadding))
    width: parent ? Math.min(implicitWidth, parent.width - 48) : implicitWidth
    implicitHeight: implicitContentHeight + topPadding + bottomPadding + implicitHeaderHeight + implicitFooterHeight

    header: Text {
        visible: text !== ""
        text: control.titleShown ? control.title : ""
        textFormat: Text.PlainText
        font: Theme.type.headlineSmall
        color: Theme.scheme.onSurface
        wrapMode: Text.Wrap
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
    }
    contentItem: Item {
        implicitWidth: body.childrenRect.width
        implicitHeight: body.childrenRect.height
        Item {
            id: body
            anchors.fill: parent
        }
    }
    footer: Item {
        visible: actionRow.children.length > 0
        implicitWidth: actionRow.implicitWidth + 48
        implicitHeight: actionRow.implicitHeight + 24
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8
        }
    }
    background: Rectangle {
        radius: Theme.style.dialogRadius
        color: Theme.scheme.surfaceContainerHigh
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.style.divider
    }

    T.Overlay.modal: Rectangle {
        color: "#8A000000"
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.95; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }
}
