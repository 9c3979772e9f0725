import QtQuick
import QtQuick.Templates as T
import Tavrel

// One person of a picker: an optional check box, the 32-pixel avatar, and the
// full name above the e-mail address. A press on the row toggles it.
T.AbstractButton {
    id: row
    checkable: true
    property bool ticked: false
    // The keyboard's row in its list.
    property bool current: false
    property string fullName: ""
    property string email: ""
    property string avatarUrl: ""
    // The check box changed to `value`; a press on the row sends picked().
    signal checkChanged(bool value)
    signal picked()

    implicitHeight: 48
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: checkable ? Accessible.CheckBox : Accessible.Button
    Accessible.name: fullName
    Accessible.description: email
    Accessible.checkable: checkable
    Accessible.checked: ticked
    onClicked: row.picked()

    background: Rectangle {
        radius: 4
        color: row.down ? Theme.style.pressedOverlay
             : row.hovered || row.visualFocus || row.current ? Theme.cardColors.selectedBackground : "transparent"
        // Inside the row: the list clips at its edges.
        FocusRing {
            objectName: "pickerRowFocusRing"
            anchors.margins: 1
            radius: 4
            shown: row.visualFocus || row.current
        }
    }
    contentItem: Row {
        leftPadding: row.checkable ? 0 : 8
        spacing: 0
        AppCheckBox {
            id: box
            visible: row.checkable
            focusPolicy: Qt.NoFocus
            anchors.verticalCenter: parent.verticalCenter
            checked: row.ticked
            onToggled: row.checkChanged(checked)
            Accessible.name: row.fullName
        }
        Item { width: row.checkable ? 4 : 0; height: 1 }
        UserAvatar {
            anchors.verticalCenter: parent.verticalCenter
            size: 32
            avatarUrl: row.avatarUrl
        }
        Item { width: 12; height: 1 }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - x - 8
            Text {
                width: parent.width
                text: row.fullName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.bodyMedium
                color: Theme.textColors.primary
            }
            Text {
                width: parent.width
                text: row.email
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.labelSmall
                color: Theme.textColors.secondary
            }
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
