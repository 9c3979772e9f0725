import QtQuick
import Tavrel

// One run of message text: our own re-escaped rich text, selectable, links tappable.
// Mentions stay text of the run (they wrap and select with it); their chips are
// drawn behind them.
TextEdit {
    id: edit
    property Item host
    readonly property string styleSheet: "<style>a { color: " + Theme.style.primaryText + "; } "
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
    onLinkActivated: link => { if (host) host.tapUrl(link, chipAt(pointer) || edit) }
    // The chips' padding is text of the run and emoji are pictures; a selection
    // reports the words and the emoji's names.
    onSelectedTextChanged: if (host) host.reportSelection(selectedText === "" ? ""
                                                          : host.document.plainText(edit.textDocument, selectionStart, selectionEnd))
    // The run's whole text as a selection of all of it would report.
    function plainText() { return host ? host.document.plainText(edit.textDocument, 0, length) : getText(0, length) }
    // Where the pointer last was: a popup of a tapped mention opens there.
    readonly property point pointer: hover.point.position
    HoverHandler {
        id: hover
        cursorShape: edit.hoveredLink !== "" && edit.hoveredLink !== "mention:" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }

    // Mention chips: [{start, end, userId}] of the laid-out document, and the boxes
    // they take, one per line a chip spans.
    property var chips: []
    property var chipBoxes: []
    onTextChanged: readChips()
    onWidthChanged: if (chips.length > 0) Qt.callLater(layoutChips)
    onContentHeightChanged: if (chips.length > 0) Qt.callLater(layoutChips)
    Component.onCompleted: {
        readChips()
        readEmoji()
    }

    function readChips() {
        const found = host && content.indexOf("href=\"mention:") >= 0
        // Most runs have no mention: nothing to lay out or to clear.
        if (!found && chips.length === 0 && chipBoxes.length === 0)
            return
        chips = found ? host.document.mentionChips(edit.textDocument) : []
        layoutChips()
    }
    function layoutChips() {
        const boxes = []
        for (const chip of chips) {
            let first = positionToRectangle(chip.start)
            let last = first
            // A line that holds only the chip's leading blank gets no box.
            const flush = endRect => {
                if (endRect.x - first.x >= 6)
                    boxes.push({ x: first.x, y: first.y, width: endRect.x - first.x,
                                 height: first.height, userId: chip.userId })
            }
            for (let p = chip.start + 1; p <= chip.end; ++p) {
                const r = positionToRectangle(p)
                if (r.y !== first.y && p < chip.end) {
                    flush(Qt.rect(last.x + (last.width > 0 ? last.width : 0), last.y, 0, 0))
                    first = r
                }
                last = r
            }
            flush(last)
        }
        if (boxes.length > 0 && !_chipObjects)
            _chipObjects = chipObjectsComponent.createObject(edit)
        chipBoxes = boxes
    }
    function chipAt(point) {
        const chipObjects = edit._chipObjects
        for (let i = 0; chipObjects && i < chipObjects.count; ++i) {
            const chip = chipObjects.objectAt(i)
            if (chip && point.x >= chip.x && point.x <= chip.x + chip.width
                    && point.y >= chip.y && point.y <= chip.y + chip.height)
                return chip
        }
        return null
    }

    // Emoji pictures of the run, loaded once into the shared picture cache; the run is
    // laid out again when they are there, since the text does not redraw for a
    // picture that arrives later.
    property var emojiSources: []
    property int emojiPending: 0
    onContentChanged: readEmoji()
    function readEmoji() {
        const found = []
        if (content.indexOf("image://authorized/emoji") >= 0) {
            const pattern = /<img src="(image:\/\/authorized\/emoji[^"]*)"/g
            let match
            while ((match = pattern.exec(content)) !== null && found.length < 64)
                found.push(match[1].replace(/&amp;/g, "&"))
        }
        // Most runs have none: nothing is made for them.
        if (found.join("\n") === emojiSources.join("\n"))
            return
        emojiPending = found.length
        if (found.length > 0 && !_emojiPictures)
            _emojiPictures = emojiPicturesComponent.createObject(edit)
        emojiSources = found
    }
    // Objects made only for the runs that need them, on the first such text the run
    // shows: a Repeater would be one more item of every run, and an instantiator a
    // model of its own.
    property QtObject _emojiPictures: null
    property QtObject _chipObjects: null
    Component {
        id: emojiPicturesComponent
        Instantiator {
            model: edit.emojiSources
            delegate: Image {
                required property string modelData
                parent: edit
                visible: false
                cache: true
                asynchronous: true
                source: modelData
                onStatusChanged: {
                    if (status !== Image.Ready && status !== Image.Error)
                        return
                    if (--edit.emojiPending === 0) {
                        edit.text = ""
                        edit.text = Qt.binding(() => edit.styleSheet + edit.content)
                    }
                }
            }
        }
    }

    Component {
        id: chipObjectsComponent
        Instantiator {
            model: edit.chipBoxes
            delegate: Rectangle {
                required property var modelData
                parent: edit
                objectName: "mentionChip"
                z: -1
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                radius: 6
                color: Qt.alpha(Theme.scheme.primary, 0.1)
                border.width: 1
                border.color: Qt.alpha(Theme.scheme.primary, 0.3)
            }
        }
    }
}
