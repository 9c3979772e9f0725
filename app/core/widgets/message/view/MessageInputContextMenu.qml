import QtQuick
import QtQuick.Templates as T
import Tavrel

// The composer field's menu: copy, cut, paste and the eight markdown edits,
// always all eleven in this order.
T.Popup {
    id: root
    objectName: "messageInputContextMenu"
    // The composer's field and its state (MessageInputState).
    property Item field: null
    property QtObject inputState: null
    readonly property var entries: [
        {kind: "copy", label: t.general.copy, svgIcon: ""},
        {kind: "cut", label: t.input.cut, svgIcon: ""},
        {kind: "paste", label: t.input.paste, svgIcon: ""},
        {kind: "", format: MessageInputState.Bold, label: t.contextMenu.bold, svgIcon: "format_bold"},
        {kind: "", format: MessageInputState.Italic, label: t.contextMenu.italic, svgIcon: "format_italic"},
        {kind: "", format: MessageInputState.Strikethrough, label: t.contextMenu.strikethrough, svgIcon: "strikethrough_s"},
        {kind: "", format: MessageInputState.NumberedList, label: t.editor.numberedList, svgIcon: "format_list_numbered"},
        {kind: "", format: MessageInputState.BulletedList, label: t.editor.bulletedList, svgIcon: "format_list_bulleted"},
        {kind: "", format: MessageInputState.Quote, label: t.editor.quote, svgIcon: "format_quote"},
        {kind: "", format: MessageInputState.Spoiler, label: t.contextMenu.spoiler, svgIcon: "spoiler"},
        {kind: "", format: MessageInputState.Code, label: t.editor.code, svgIcon: "frame_source"}
    ]

    // Opened by keys (the menu key, Shift+F10): the keys go to the first entry as the menu
    // starts to show, stay among the entries and go back to the field when the menu closes.
    property bool byKeys: false

    function run(entry) {
        if (byKeys)
            field.forceActiveFocus()
        if (entry.kind === "copy")
            field.copy()
        else if (entry.kind === "cut")
            field.cut()
        else if (entry.kind === "paste")
            field.paste()
        else
            inputState.applyFormatAsUserEdit(entry.format)
        root.close()
    }

    padding: 0
    topPadding: 4
    bottomPadding: 4
    focus: byKeys
    onAboutToShow: {
        if (!byKeys)
            return
        Accessibility.trapFocus(column)
        entryRepeater.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: {
        if (byKeys && field)
            field.forceActiveFocus()
        byKeys = false
    }
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: 220
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -4
            anchors.leftMargin: -1
            anchors.rightMargin: -1
            radius: 6
            color: "#000000"
            opacity: 0.16
        }
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: Theme.scheme.surface
        }
    }
    contentItem: Column {
        id: column
        Keys.onUpPressed: Accessibility.focusNextInside(column, false)
        Keys.onDownPressed: Accessibility.focusNextInside(column, true)
        Accessible.role: Accessible.PopupMenu
        Repeater {
            id: entryRepeater
            model: root.entries
            delegate: MessageInputContextMenuButton {
                required property var modelData
                required property int index
                objectName: "contextMenuEntry_" + index
                width: root.width
                item: modelData
                total: root.entries.length
                onPressed: root.run(modelData)
            }
        }
    }
}
