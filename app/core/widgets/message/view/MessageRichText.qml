import QtQuick
import Tavrel

// One run of message text: our own re-escaped rich text, selectable, links tappable.
TextEdit {
    id: edit
    property Item host
    readonly property string styleSheet: "<style>a { color: " + Theme.scheme.primary + "; } "
        + "code { font-family: monospace; background-color: " + Theme.style.inputFill + "; }</style>"
    // Our rich text, without the style sheet.
    property string content
    text: styleSheet + content
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    font: Theme.type.bodyMedium
    selectionColor: Theme.scheme.primary
    selectedTextColor: Theme.scheme.onPrimary
    onLinkActivated: link => { if (host) host.tapUrl(link, edit) }
    onSelectedTextChanged: if (host) host.reportSelection(selectedText)
    // Where the pointer last was: a popup of a tapped mention opens there.
    readonly property point pointer: hover.point.position
    HoverHandler {
        id: hover
        cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
