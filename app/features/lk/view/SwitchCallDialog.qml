import QtQuick
import QtQuick.Templates as T
import Tavrel

// Leave the running call for a new one? Tapping outside does not dismiss it.
AppDialog {
    id: dialog
    objectName: "switchCallDialog"
    property bool done: false
    signal answered(bool switchCall)

    readonly property Item overlay: T.Overlay.overlay
    anchors.centerIn: overlay
    width: overlay ? Math.min(440, overlay.width - 48) : 440
    closePolicy: T.Popup.NoAutoClose
    title: t.lk.switchCall.title

    function finish(switchCall) {
        if (done)
            return
        done = true
        answered(switchCall)
        close()
    }

    Text {
        width: dialog.availableWidth
        text: t.lk.switchCall.text
        font: Theme.type.bodyMedium
        color: Theme.textColors.secondary
        wrapMode: Text.Wrap
    }

    actions: [
        TextButton {
            objectName: "switchCallStay"
            text: t.lk.switchCall.stay
            onClicked: dialog.finish(false)
        },
        FilledButton {
            objectName: "switchCallJoin"
            text: t.lk.switchCall.endAndJoin
            onClicked: dialog.finish(true)
        }
    ]

    onClosed: finish(false)
}
