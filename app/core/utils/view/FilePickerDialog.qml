import QtQuick
import QtQuick.Dialogs

// The system file picker for several files; `answered` fires once, `chosen` holds the URLs.
FileDialog {
    id: picker
    objectName: "filePickerDialog"
    property var chosen: []
    property bool done: false
    signal answered(bool accepted)

    fileMode: FileDialog.OpenFiles
    title: t.filePicker.title
    acceptLabel: t.filePicker.open
    rejectLabel: t.filePicker.cancel

    function finish(accepted) {
        if (done)
            return
        done = true
        chosen = accepted ? selectedFiles : []
        answered(accepted)
    }

    onAccepted: finish(true)
    onRejected: finish(false)
}
