import QtQuick
import Tavrel

// A titled card of the component gallery; its samples flow into rows.
Rectangle {
    id: root
    property string title: ""
    default property alias samples: flow.data
    property real spacing: 12

    implicitHeight: heading.implicitHeight + flow.implicitHeight + 44
    radius: 12
    color: Theme.scheme.surface

    Text {
        id: heading
        x: 16
        y: 14
        width: parent.width - 32
        text: root.title
        textFormat: Text.PlainText
        font: Theme.type.titleMedium
        color: Theme.textColors.primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Flow {
        id: flow
        x: 16
        y: heading.y + heading.implicitHeight + 12
        width: parent.width - 32
        spacing: root.spacing
    }
}
