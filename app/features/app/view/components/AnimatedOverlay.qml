import QtQuick
import Tavrel

// A popup layer over the whole window: a press or right-click outside the card
// closes it. The card fades in (ease-out) and grows from `origin` (ease-out
// cubic) over 160 ms; closing plays it backwards, then emits `closed` (remove
// the overlay there). Leave an offset undefined to leave that side free.
// Open, it holds the keyboard focus: Escape closes it (the top one only) and
// the focus goes back where it was once it is gone. A menu (`isMenu`) gives the
// focus to its first entry (`firstEntry`, else its first Tab stop) and lets Up
// and Down walk its entries.
FocusScope {
    id: root
    default property alias content: body.data
    property var leftOffset: undefined
    property var topOffset: undefined
    property var rightOffset: undefined
    property var bottomOffset: undefined
    property int origin: Item.TopLeft
    property real progress: 0
    property bool isMenu: false
    property Item firstEntry: null
    readonly property bool closing: closeAnimation.running
    signal closed()

    function close() {
        if (closeAnimation.running)
            return
        // The keys go back at once: a dialog opened as the card fades out
        // finds them where they were before the overlay.
        giveFocusBack()
        openAnimation.stop()
        closeAnimation.from = progress
        closeAnimation.duration = 160 * progress
        closeAnimation.start()
    }

    anchors.fill: parent
    z: 1000
    property Item focusBefore: null
    property QtObject ownWindow: null
    // An overlay made first and placed in the window after takes the focus once it is there.
    function takeFocus() {
        if (ownWindow || !Window.window)
            return
        ownWindow = Window.window
        focusBefore = Window.activeFocusItem
        forceActiveFocus()
        Accessibility.trapFocus(root)
        if (isMenu)
            focusFirstEntry()
    }
    function focusFirstEntry() {
        if (firstEntry && firstEntry.visible)
            firstEntry.forceActiveFocus()
        else
            Accessibility.focusNextInside(root, true)
    }
    Component.onCompleted: {
        takeFocus()
        openAnimation.start()
    }
    Window.onWindowChanged: takeFocus()
    // The focus goes back unless something opened since (a dialog) holds it.
    // When that item was hidden meanwhile (the composer in select mode), its
    // nearest shown ancestor takes the focus, so the view's keys still work.
    function giveFocusBack() {
        const target = focusBefore
        focusBefore = null
        Accessibility.giveFocusBack(ownWindow, target, root)
    }
    Component.onDestruction: giveFocusBack()
    Keys.onEscapePressed: event => {
        event.accepted = true
        root.close()
    }
    Keys.onUpPressed: event => {
        event.accepted = root.isMenu
        if (root.isMenu)
            Accessibility.focusNextInside(root, false)
    }
    Keys.onDownPressed: event => {
        event.accepted = root.isMenu
        if (root.isMenu)
            Accessibility.focusNextInside(root, true)
    }


    NumberAnimation {
        id: openAnimation
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 160
    }
    NumberAnimation {
        id: closeAnimation
        target: root
        property: "progress"
        to: 0
        onFinished: root.closed()
    }

    MouseArea {
        objectName: "overlayBackdrop"
        anchors.fill: parent
        // Every button: nothing under the overlay takes a press.
        acceptedButtons: Qt.AllButtons
        onPressed: root.close()
        onWheel: wheel => wheel.accepted = true
    }

    Item {
        id: card
        objectName: "overlayCard"
        // Where the offsets put it, kept inside the window.
        x: Math.max(0, Math.min(root.width - width,
                                root.leftOffset !== undefined ? root.leftOffset
                                : root.rightOffset !== undefined ? root.width - root.rightOffset - width
                                : (root.width - width) / 2))
        y: Math.max(0, Math.min(root.height - height,
                                root.topOffset !== undefined ? root.topOffset
                                : root.bottomOffset !== undefined ? root.height - root.bottomOffset - height
                                : (root.height - height) / 2))
        width: root.leftOffset !== undefined && root.rightOffset !== undefined
               ? root.width - root.leftOffset - root.rightOffset : body.childrenRect.width
        height: root.topOffset !== undefined && root.bottomOffset !== undefined
                ? root.height - root.topOffset - root.bottomOffset : body.childrenRect.height
        transformOrigin: root.origin
        // Ease-out for the fade, ease-out cubic for the growth, on the same clock.
        opacity: 1 - (1 - root.progress) * (1 - root.progress)
        scale: 1 - Math.pow(1 - root.progress, 3)

        // Elevation 4.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -4
            anchors.leftMargin: -1
            anchors.rightMargin: -1
            radius: 10
            color: "#000000"
            opacity: 0.16
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.scheme.surface
            clip: true
            Item {
                id: body
                anchors.fill: parent
            }
        }
        MouseArea {
            // Presses on the card stay on the card.
            anchors.fill: parent
            z: -1
            acceptedButtons: Qt.AllButtons
        }
    }
}
