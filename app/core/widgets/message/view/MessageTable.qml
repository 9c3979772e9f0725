import QtQuick
import Tavrel

// A table of a message: every column as wide as its widest cell (at least 80),
// lines between cells, a rounded frame; scrolls sideways when too wide.
Item {
    id: root
    objectName: "messageTable"
    property var block
    property Item host
    property color textColor: Theme.textColors.primary
    readonly property var rows: block ? block.rows : []
    readonly property int columns: block ? block.columns : 0
    readonly property color lineColor: Qt.rgba(Theme.scheme.outlineVariant.r, Theme.scheme.outlineVariant.g,
                                               Theme.scheme.outlineVariant.b, 0.55)
    implicitHeight: frame.height + 16

    Flickable {
        id: flick
        y: 8
        width: root.width
        height: frame.height
        contentWidth: frame.width
        contentHeight: frame.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        interactive: contentWidth > width

        Rectangle {
            id: frame
            width: grid.implicitWidth + 2
            height: grid.implicitHeight + 2
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: root.lineColor
            clip: true

            Grid {
                id: grid
                x: 1
                y: 1
                columns: Math.max(1, root.columns)
                columnSpacing: 1
                rowSpacing: 1
                Repeater {
                    model: root.rows.length * root.columns
                    delegate: Item {
                        id: cell
                        required property int index
                        readonly property int row: Math.floor(index / Math.max(1, root.columns))
                        readonly property int column: index % Math.max(1, root.columns)
                        readonly property bool header: root.rows[row].header
                        readonly property real columnWidth: {
                            let widest = 80
                            for (let r = 0; r < root.rows.length; ++r) {
                                const item = grid.children[r * root.columns + column]
                                if (item && item.naturalWidth !== undefined)
                                    widest = Math.max(widest, item.naturalWidth)
                            }
                            return Math.min(widest, 480)
                        }
                        readonly property real naturalWidth: Math.max(80, measure.implicitWidth + 24)
                        width: columnWidth
                        height: {
                            let tallest = 0
                            for (let c = 0; c < root.columns; ++c) {
                                const item = grid.children[row * root.columns + c]
                                if (item && item.contentHeight !== undefined)
                                    tallest = Math.max(tallest, item.contentHeight)
                            }
                            return tallest
                        }
                        readonly property real contentHeight: text.implicitHeight + 16
                        Rectangle {  // the lines between cells
                            x: -1; y: -1
                            width: parent.width + 1; height: parent.height + 1
                            color: "transparent"
                            border.width: cell.row > 0 || cell.column > 0 ? 1 : 0
                            border.color: root.lineColor
                        }
                        Text {
                            id: measure
                            visible: false
                            text: root.rows[cell.row].cells[cell.column]
                            textFormat: Text.RichText
                            font: text.font
                        }
                        MessageRichText {
                            id: text
                            x: 12
                            y: 8
                            width: parent.width - 24
                            host: root.host
                            content: root.rows[cell.row].cells[cell.column]
                            color: root.textColor
                            font: cell.header ? Theme.type.labelMedium : Theme.type.bodyMedium
                            Component.onCompleted: if (cell.header) font.weight = Font.Bold
                        }
                    }
                }
            }
        }
    }
}
