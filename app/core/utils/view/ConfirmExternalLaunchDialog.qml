import QtQuick
import QtQuick.Templates as T
import Tavrel

// Asks before a link leaves the organization's server; `answered` fires once.
AppDialog {
    id: dialog
    objectName: "confirmExternalLaunchDialog"
    property string target
    property bool done: false
    signal answered(bool confirmed)

    // The caller makes the dialog a child of its view; it still centres over the window.
    readonly property Item overlay: T.Overlay.overlay
    // The text's width follows the window, not the dialog's own geometry: a
    // resize would otherwise relayout the text inside the dialog's height update.
    readonly property real boxWidth: overlay ? Math.min(440, overlay.width - 48) : 440
    anchors.centerIn: overlay
    width: boxWidth
    title: t.externalLinkDialog.title

    function finish(confirmed) {
        if (done)
            return
        done = true
        answered(confirmed)
        close()
    }

    Text {
        objectName: "confirmExternalLaunchTarget"
        width: dialog.boxWidth - dialog.leftPadding - dialog.rightPadding
        text: dialog.target
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.textColors.secondary
        wrapMode: Text.WrapAnywhere
        elide: Text.ElideRight
        maximumLineCount: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    actions: [
        TextButton {
            objectName: "confirmExternalLaunchCancel"
            text: t.externalLinkDialog.cancel
            onClicked: dialog.finish(false)
        },
        FilledButton {
            objectName: "confirmExternalLaunchOpen"
            text: t.externalLinkDialog.open
            iconName: "open_in_new"
            onClicked: dialog.finish(true)
        }
    ]

    onClosed: finish(false)
}
