import QtQuick
import Tavrel

// A table of a message: columns as wide as their content (measured once, shared out
// like a browser's automatic table layout when the message is narrower), lines
// between cells, a rounded frame; scrolls sideways when too wide. A table cut short
// ends in a "…" row.
Item {
    id: root
    objectName: "messageTable"
    property var block
    property Item host
    property color textColor: Theme.textColors.primary
    readonly property var rows: block ? block.rows : []
    readonly property int columns: block ? block.columns : 0
    readonly property bool more: block ? block.more === true : false
    readonly property color lineColor: Qt.rgba(Theme.scheme.outlineVariant.r, Theme.scheme.outlineVariant.g,
                                               Theme.scheme.outlineVariant.b, 0.55)
    readonly property var measured: host && block
        ? host.document.measureTable(block, Theme.type.bodyMedium, Theme.type.labelMedium, 24, 80) : null
    // Each column's width, the lines between them included.
    readonly property var widths: measured ? host.document.fitTable(measured, Math.max(0, width - 2 - (columns - 1))) : []
    readonly property real tableWidth: {
        let sum = Math.max(0, columns - 1)
        for (let c = 0; c < widths.length; ++c)
            sum += widths[c]
        return sum
    }
    // The width the table needs with every line unwrapped: the bubble hugs it.
    readonly property real naturalWidth: {
        if (!measured)
            return Infinity
        let sum = Math.max(0, columns - 1) + 2
        for (let c = 0; c < measured.most.length; ++c)
            sum += measured.most[c]
        return sum
    }
    implicitHeight: flick.implicitHeight + 16

    // Rows are made a few at a time, one turn of the event loop each, so a wide
    // table does not hold the window.
    readonly property int rowsPerStep: Math.max(1, Math.floor(24 / Math.max(1, columns)))
    property bool complete: false
    ListModel { id: rowModel }
    function growRows(restart) {
        if (restart)
            rowModel.clear()
        const target = Math.min(rows.length, rowModel.count + rowsPerStep)
        const added = []
        for (let r = rowModel.count; r < target; ++r)
            added.push({ row: r })
        if (added.length > 0)
            rowModel.append(added)
        complete = rowModel.count >= rows.length
        if (!complete)
            rowTimer.restart()
    }
    onRowsChanged: growRows(true)
    Component.onCompleted: if (rowModel.count === 0) growRows(false)
    Timer {
        id: rowTimer
        interval: 0
        onTriggered: root.growRows(false)
    }

    SidewaysScrollArea {
        id: flick
        y: 8
        width: root.width
        height: implicitHeight
        contentWidth: frame.width
        contentHeight: frame.height

        Rectangle {
            id: frame
            width: root.tableWidth + 2
            height: grid.height + 2
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: root.lineColor
            clip: true

            Column {
                id: grid
                x: 1
                y: 1
                Repeater {
                    model: rowModel
                    delegate: Item {
                        id: rowBox
                        required property int index
                        readonly property var row: root.rows[index] || { cells: [], header: false }
                        width: root.tableWidth
                        height: cells.height + (index > 0 ? 1 : 0)
                        Rectangle {  // the line above the row
                            visible: rowBox.index > 0
                            width: parent.width
                            height: 1
                            color: root.lineColor
                        }
                        Row {
                            id: cells
                            y: rowBox.index > 0 ? 1 : 0
                            Repeater {
                                model: root.columns
                                delegate: Item {
                                    id: cell
                                    required property int index
                                    readonly property bool header: rowBox.row.header
                                    width: (root.widths[index] || 80) + (index > 0 ? 1 : 0)
                                    height: text.implicitHeight + 16
                                    Rectangle {  // the line before the column
                                        visible: cell.index > 0
                                        width: 1
                                        height: cells.height
                                        color: root.lineColor
                                    }
                                    MessageRichText {
                                        id: text
                                        x: 12 + (cell.index > 0 ? 1 : 0)
                                        y: 8
                                        width: parent.width - 24 - (cell.index > 0 ? 1 : 0)
                                        host: root.host
                                        content: rowBox.row.cells[cell.index]
                                        color: root.textColor
                                        font: cell.header ? Theme.type.labelMedium : Theme.type.bodyMedium
                                        Component.onCompleted: if (cell.header) font.weight = Font.Bold
                                    }
                                }
                            }
                        }
                    }
                }
                Item {  // the rest of a table cut short
                    objectName: "tableMore"
                    visible: root.more && root.complete
                    width: root.tableWidth
                    height: visible ? moreText.implicitHeight + 17 : 0
                    Rectangle { width: parent.width; height: 1; color: root.lineColor }
                    Text {
                        id: moreText
                        textFormat: Text.PlainText
                        x: 12
                        y: 9
                        text: "…"
                        font: Theme.type.bodyMedium
                        color: root.textColor
                    }
                }
            }
        }
    }
}
