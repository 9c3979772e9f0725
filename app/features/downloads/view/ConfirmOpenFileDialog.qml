import QtQuick
import QtQuick.Controls
import Tavrel

// Asks before a downloaded file that can run code is opened; `answered` fires once.
Dialog {
    id: dialog
    objectName: "confirmOpenFileDialog"
    property string fileName
    property bool done: false
    signal answered(bool confirmed)

    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (Overlay.overlay ? Overlay.overlay.width : 420) - 48)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: t.downloadFiles.openRiskyTitle

    function finish(confirmed) {
        if (done)
            return
        done = true
        answered(confirmed)
        close()
    }

    contentItem: Label {
        objectName: "confirmOpenFileText"
        text: t.downloadFiles.openRiskyText(dialog.fileName)
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        elide: Text.ElideRight
        maximumLineCount: 5
    }

    footer: DialogButtonBox {
        Button {
            objectName: "confirmOpenFileCancel"
            text: t.downloadFiles.cancel
            flat: true
            Accessible.name: text
            onClicked: dialog.finish(false)
        }
        Button {
            objectName: "confirmOpenFileOpen"
            text: t.downloadFiles.open
            Accessible.name: text
            onClicked: dialog.finish(true)
        }
    }

    onClosed: finish(false)
}
