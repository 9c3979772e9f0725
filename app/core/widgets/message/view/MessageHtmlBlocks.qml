import QtQuick
import Tavrel

// A column of message blocks, one view per kind.
Column {
    id: column
    property var blocks: []
    property Item host
    property color textColor: Theme.textColors.primary
    // The width the blocks need unwrapped; Infinity when a block takes any width given.
    property real naturalWidth: 0
    spacing: 6

    // Colours of the server's code token classes, by theme.
    function codeStyleSheet(dark) {
        const c = dark
            ? { k: "#ff7ab2", s: "#ff8170", m: "#d9c97c", c: "#7f8c98", n: "#dabaff", f: "#6bdfff", o: "#a3b1bf", e: "#ff6b6b" }
            : { k: "#9b2393", s: "#c41a16", m: "#1c00cf", c: "#5d6c79", n: "#3900a0", f: "#0f68a0", o: "#4a5560", e: "#d12f1b" }
        return ".k, .kc, .kd, .kn, .kp, .kr, .kt, .ow, .nt { color: " + c.k + "; }"
            + " .s, .s1, .s2, .sa, .sb, .sc, .sd, .se, .sh, .si, .sr, .ss, .sx, .dl { color: " + c.s + "; }"
            + " .m, .mb, .mf, .mh, .mi, .mo, .il { color: " + c.m + "; }"
            + " .c, .c1, .ch, .cm, .cp, .cpf, .cs, .gu { color: " + c.c + "; font-style: italic; }"
            + " .nb, .bp, .nc, .nn, .no, .nd, .ni, .ne, .na { color: " + c.n + "; }"
            + " .nf, .fm, .nv, .vc, .vg, .vi, .gh { color: " + c.f + "; }"
            + " .o, .p { color: " + c.o + "; }"
            + " .err, .gd { color: " + c.e + "; }"
            + " .gi { color: " + (dark ? "#7ee787" : "#116329") + "; }"
    }

    // A block that loaded widens the column at once; a full walk follows once per
    // turn of the event loop (blocks that shrank or went).
    function noteLoaded(item) {
        if (!item)
            return
        const natural = item.naturalWidth !== undefined ? item.naturalWidth : item.implicitWidth
        naturalWidth = Math.max(naturalWidth, natural > 0 ? natural : Infinity)
        Qt.callLater(updateNaturalWidth)
    }
    onBlocksChanged: Qt.callLater(updateNaturalWidth)

    function updateNaturalWidth() {
        let widest = 0
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (!child.item)
                continue
            // Media say how wide they would be without a limit.
            const natural = child.item.naturalWidth !== undefined ? child.item.naturalWidth : child.item.implicitWidth
            widest = Math.max(widest, natural > 0 ? natural : Infinity)
        }
        naturalWidth = widest
    }

    function keepsState(kind) {
        return kind === "spoilerHeader" || kind === "spoiler" || kind === "table" || kind === "image"
            || kind === "video" || kind === "file"
    }
    function viewOf(kind) {
        switch (kind) {
        case "heading": return headingView
        case "listItem": return listItemView
        case "code": return codeView
        case "formula": return formulaView
        case "quote": return quoteView
        case "divider": return dividerView
        case "spoilerHeader": return spoilerHeaderView
        case "spoiler": return spoilerView
        case "table": return tableView
        case "image": return imageView
        case "video": return videoView
        case "file": return fileView
        default: return paragraphView
        }
    }

    Repeater {
        model: column.blocks
        // One slot per block. A slot keeps the view of each kind it has made: a
        // recycled row whose block changes kind shows the view of the new kind
        // (made once) and hides the other, which no longer follows the blocks.
        // The view takes the column's width and the slot follows the view's size.
        delegate: Item {
            id: slot
            required property var modelData
            readonly property string kind: modelData.kind
            property Item item: null
            property var views: ({})
            visible: item !== null
            width: column.width
            height: item ? item.height : 0
            onKindChanged: show()
            Component.onCompleted: show()
            // typeof: once the column's context is gone, its id no longer resolves and a plain read throws.
            Component.onDestruction: if (typeof column !== "undefined" && column) Qt.callLater(column.updateNaturalWidth)
            function show() {
                let next = null
                if (kind !== "none") {
                    next = views[kind] || null
                    if (!next) {
                        next = column.viewOf(kind).createObject(slot, {block: slot.modelData, width: column.width})
                        // Not while the row goes: its column may be gone first.
                        next.implicitWidthChanged.connect(() => { if (typeof column !== "undefined" && column) Qt.callLater(column.updateNaturalWidth) })
                        if (next.naturalWidthChanged)
                            next.naturalWidthChanged.connect(() => { if (typeof column !== "undefined" && column) Qt.callLater(column.updateNaturalWidth) })
                        views[kind] = next
                    }
                }
                if (item && item !== next) {
                    item.visible = false
                    item.block = item.block
                    item.width = item.width
                }
                if (next) {
                    // A view that keeps state is never handed another block: the
                    // list gives such a block a new slot.
                    if (!column.keepsState(kind))
                        next.block = Qt.binding(() => slot.modelData)
                    next.width = Qt.binding(() => column.width)
                    next.visible = true
                }
                item = next
                if (item)
                    column.noteLoaded(item)
                else
                    Qt.callLater(column.updateNaturalWidth)
            }
        }
    }

    Component {
        id: paragraphView
        MessageRichText {
            property var block
            host: column.host
            content: block.text
            color: column.textColor
            // Formulas read as their TeX.
            Accessible.name: block.label
        }
    }
    Component {
        id: formulaView
        // A display formula stays on one line and scrolls sideways when wider than the message.
        SidewaysScrollArea {
            id: formulaBox
            property var block
            readonly property real naturalWidth: formulaText.implicitWidth
            contentWidth: Math.max(width, formulaText.implicitWidth)
            contentHeight: formulaText.implicitHeight
            MessageRichText {
                id: formulaText
                width: formulaBox.contentWidth
                wrapMode: TextEdit.NoWrap
                host: column.host
                content: formulaBox.block.text
                color: column.textColor
                Accessible.name: formulaBox.block.label
            }
        }
    }
    Component {
        id: headingView
        MessageRichText {
            property var block
            host: column.host
            content: block.text
            color: column.textColor
            Accessible.name: block.label
            font.pixelSize: Theme.type.bodyMedium.pixelSize + Math.max(0, 6 - block.level) * 2
            font.weight: Font.Bold
        }
    }
    Component {
        id: listItemView
        Row {
            property var block
            // The row takes the column's width: what the item needs unwrapped is its text's.
            readonly property real naturalWidth: leftPadding + marker.width + spacing + itemText.implicitWidth
            leftPadding: Math.min(block.level, 8) * 16
            spacing: 6
            Text {
                id: marker
                text: parent.block.marker
                textFormat: Text.PlainText
                width: Math.max(12, implicitWidth)
                horizontalAlignment: Text.AlignRight
                font: Theme.type.bodyMedium
                color: column.textColor
            }
            MessageRichText {
                id: itemText
                width: parent.width - parent.leftPadding - marker.width - parent.spacing
                host: column.host
                content: parent.block.text
                color: column.textColor
                Accessible.name: parent.block.label
            }
        }
    }
    Component {
        id: codeView
        Rectangle {
            id: codeBox
            property var block
            implicitHeight: codeScroll.implicitHeight + 16
            radius: 6
            color: Theme.style.inputFill
            border.width: 1
            border.color: Theme.style.divider
            // A long block is drawn as plain text in parts of some thousand characters,
            // one part each turn of the event loop, so the window keeps drawing.
            readonly property string source: block.text
            readonly property bool parted: source.length > 4000
            function partEnd(from) {
                const end = source.lastIndexOf("\n", from + 4000)
                return end > from ? end : Math.min(source.length, from + 4000)
            }
            property int partFrom: 0
            ListModel { id: partModel }
            function addPart() {
                const end = partEnd(partFrom)
                partModel.append({ part: source.slice(partFrom, end) })
                // The line break between two parts is theirs.
                partFrom = source.charAt(end) === "\n" ? end + 1 : end
                if (partFrom < source.length)
                    partTimer.restart()
            }
            function startParts() {
                partTimer.stop()
                partModel.clear()
                partFrom = 0
                if (parted)
                    addPart()
            }
            onSourceChanged: startParts()
            Component.onCompleted: if (partModel.count === 0) startParts()
            Timer {
                id: partTimer
                interval: 0
                onTriggered: codeBox.addPart()
            }
            SidewaysScrollArea {
                id: codeScroll
                anchors.fill: parent
                anchors.margins: 8
                contentWidth: parts.implicitWidth
                contentHeight: parts.implicitHeight
                Column {
                    id: parts
                    TextEdit {
                        visible: !codeBox.parted
                        readOnly: true
                        selectByMouse: true
                        font.family: "monospace"
                        font.pixelSize: Theme.type.bodySmall.pixelSize
                        color: column.textColor
                        selectionColor: Theme.scheme.primary
                        onSelectedTextChanged: if (column.host) column.host.reportSelection(selectedText)
                        // The server's highlighting in the theme's colours.
                        textFormat: codeBox.block.label ? TextEdit.RichText : TextEdit.PlainText
                        text: codeBox.parted ? ""
                            : codeBox.block.label
                              ? "<style>" + column.codeStyleSheet(Theme.dark) + "</style><pre style=\"font-family: monospace\">"
                                + codeBox.block.label + "</pre>"
                              : codeBox.source
                    }
                    Repeater {
                        model: partModel
                        delegate: TextEdit {
                            required property string part
                            readOnly: true
                            selectByMouse: true
                            font.family: "monospace"
                            font.pixelSize: Theme.type.bodySmall.pixelSize
                            color: column.textColor
                            selectionColor: Theme.scheme.primary
                            onSelectedTextChanged: if (column.host) column.host.reportSelection(selectedText)
                            textFormat: TextEdit.PlainText
                            text: part
                        }
                    }
                }
            }
        }
    }
    Component {
        id: quoteView
        Item {
            id: quoteBox
            property var block
            // A large quote is built in pieces that draw as one: a piece joined to
            // the one above has no top margin and its bar spans the gap between them.
            readonly property real topMargin: block.joinsAbove ? 0 : 2
            // The quoted blocks change in place when the quote does.
            MessageHtmlBlockModel {
                id: quoteBlocks
                blocks: quoteBox.block.children || []
            }
            implicitHeight: (inner.item ? inner.item.implicitHeight : 0) + topMargin + (block.joinsBelow ? 0 : 2)
            Rectangle {
                y: quoteBox.block.joinsAbove ? -column.spacing : 0
                width: 3
                height: parent.height - y
                readonly property color base: Theme.scheme.primary
                color: Qt.rgba(base.r, base.g, base.b, 0.72)
            }
            Loader {
                id: inner
                x: 10
                y: quoteBox.topMargin
                width: parent.width - 10
                source: Qt.resolvedUrl("MessageHtmlBlocks.qml")
                onLoaded: {
                    item.host = Qt.binding(() => column.host)
                    item.blocks = quoteBlocks
                    item.textColor = Qt.binding(() => Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g,
                                                              Theme.scheme.onSurface.b, 0.88))
                }
            }
        }
    }
    Component {
        id: dividerView
        Item {
            property var block
            implicitHeight: 9
            AppDivider { anchors.verticalCenter: parent.verticalCenter; width: parent.width }
        }
    }
    Component {
        id: spoilerHeaderView
        Item {
            id: headerBox
            property var block
            implicitHeight: Math.max(label.implicitHeight, header.implicitHeight) + 2
            Text {
                id: label
                text: t.messageBody.spoiler + ":"
                textFormat: Text.PlainText
                font: Theme.type.labelMedium
                color: column.textColor
            }
            MessageRichText {
                id: header
                x: label.implicitWidth + 4
                width: parent.width - x
                host: column.host
                content: headerBox.block.text
                color: column.textColor
                font: Theme.type.labelMedium
            }
        }
    }
    Component {
        id: spoilerView
        MessageSpoiler {
            id: spoiler
            property var block
            text: t.messageBody.spoiler
            content: Component {
                Loader {
                    source: Qt.resolvedUrl("MessageHtmlBlocks.qml")
                    onLoaded: {
                        item.host = Qt.binding(() => column.host)
                        item.blocks = Qt.binding(() => spoiler.block.children || [])
                        item.textColor = Qt.binding(() => column.textColor)
                    }
                }
            }
        }
    }
    Component {
        id: tableView
        MessageTable { host: column.host; textColor: column.textColor }
    }
    Component {
        id: imageView
        AuthorizedImage {
            property var block
            imageUrl: block.url
            originalUrl: block.original || ""
            fileName: block.label || ""
            host: column.host
            anonymous: block.anonymous
            link: block.link
            video: block.marker === "video"
            hintWidth: block.width
            hintHeight: block.height
            narrow: column.host ? column.host.narrow : false
            maxWidth: column.width
            onLinkTapped: link => { if (column.host) column.host.tapUrl(link, this) }
        }
    }
    Component {
        id: videoView
        AuthorizedMedia { property var block; href: block.url; label: block.label; host: column.host; maxWidth: column.width }
    }
    Component {
        id: fileView
        Item {  // the tile keeps its own width (at most 220)
            property var block
            readonly property real naturalWidth: tile.implicitWidth
            implicitWidth: tile.implicitWidth
            implicitHeight: tile.implicitHeight
            MessageFileTile { id: tile; block: parent.block; host: column.host }
        }
    }
}
