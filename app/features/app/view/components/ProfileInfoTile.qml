import QtQuick
import QtQuick.Layouts
import Tavrel

// A label over a selectable value, with a leading item and an optional trailing button.
RowLayout {
    id: root
    property string label: ""
    property string value: ""
    property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data

    spacing: 12

    Item {
        id: leadingSlot
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
    Column {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 4
        Text {
            width: parent.width
            text: root.label
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.textColors.tertiary
            elide: Text.ElideRight
        }
        SelectableText {
            width: parent.width
            text: root.value
            font: Theme.type.bodyMedium
            color: Theme.scheme.onSurface
            // Read as one: the label, then the value.
            Accessible.role: Accessible.StaticText
            Accessible.name: root.value === "" ? root.label : root.label + " " + root.value
        }
    }
    Item {
        id: trailingSlot
        visible: children.length > 0
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
