import QtQuick
import QtQuick.Controls

// Asks before a link leaves the organization's server; `answered` fires once.
Dialog {
    id: dialog
    objectName: "confirmExternalLaunchDialog"
    property string target
    property bool done: false
    signal answered(bool confirmed)

    anchors.centerIn: Overlay.overlay
    width: Math.min(400, (Overlay.overlay ? Overlay.overlay.width : 400) - 48)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: t.externalLinkDialog.title

    function finish(confirmed) {
        if (done)
            return
        done = true
        answered(confirmed)
        close()
    }

    contentItem: Label {
        objectName: "confirmExternalLaunchTarget"
        text: dialog.target
        wrapMode: Text.WrapAnywhere
        elide: Text.ElideRight
        maximumLineCount: 4
    }

    footer: DialogButtonBox {
        Button {
            objectName: "confirmExternalLaunchCancel"
            text: t.externalLinkDialog.cancel
            flat: true
            Accessible.name: text
            onClicked: dialog.finish(false)
        }
        Button {
            objectName: "confirmExternalLaunchOpen"
            text: t.externalLinkDialog.open
            highlighted: true
            Accessible.name: text
            onClicked: dialog.finish(true)
        }
    }

    onClosed: finish(false)
}
