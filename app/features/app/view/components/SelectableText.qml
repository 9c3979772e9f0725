import QtQuick
import QtQuick.Templates as T
import Tavrel

// Read-only text the user can select, with a Copy / Select all menu on right-click.
TextEdit {
    id: root
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    selectionColor: Theme.style.inputFocusedBorder
    selectedTextColor: Theme.scheme.onSurface
    persistentSelection: menu.visible

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        onClicked: mouse => {
            menu.x = mouse.x
            menu.y = mouse.y
            menu.open()
        }
    }
    T.Popup {
        id: menu
        padding: 4
        implicitWidth: 180
        implicitHeight: column.implicitHeight + 8
        contentItem: Column {
            id: column
            Repeater {
                model: [
                    { text: t.general.copy, action: () => root.selectedText !== "" ? root.copy() : (root.selectAll(), root.copy(), root.deselect()) },
                    { text: t.general.selectAll, action: () => root.selectAll() }
                ]
                delegate: ListTile {
                    required property var modelData
                    width: column.width
                    implicitHeight: 36
                    text: modelData.text
                    onClicked: {
                        modelData.action()
                        menu.close()
                    }
                }
            }
        }
        background: Rectangle {
            radius: Theme.style.dropDownMenuRadius
            color: Theme.scheme.surfaceContainer
            border.width: 1
            border.color: Theme.style.divider
        }
    }
}
