import QtQuick
import Tavrel

// The text of one message, from the server's HTML: blocks drawn by our own views,
// links routed by the message's link rules, the selection reported as plain text.
Item {
    id: root
    objectName: "messageHtml"
    // The message's HTML, kept by the document alone (a copy less per message a row takes).
    property alias content: document.content
    property real messageId: 0
    property bool narrow: false
    property color textColor: Theme.textColors.primary
    // Its files and pictures are Tab stops (the row the keyboard walk is on).
    property bool tabStop: true
    // Plain text of the current selection, "" when cleared.
    signal selectionTextChanged(string text)
    // A tapped mention: the user id and the chip to anchor a popup to.
    signal mentionTapped(int userId, Item chip)

    readonly property var previewLinks: document.previewLinks
    // Emoji pictures in the text come from the authorized image loader, which the
    // loader's singleton installs.
    readonly property QtObject imageLoader: AuthorizedImages
    readonly property alias document: document

    implicitWidth: blocks.implicitWidth
    // The width the text needs unwrapped; Infinity when a block takes any width given.
    readonly property real naturalWidth: document.reading ? (standIn.item ? standIn.item.naturalWidth : 0)
                                         : previewLinks.length > 0 ? Math.max(blocks.naturalWidth, 360) : blocks.naturalWidth
    implicitHeight: column.implicitHeight

    MessageHtmlDocument {
        id: document
        messageId: root.messageId
        // The views took the new blocks: the width they need is known before the
        // frame is drawn, so a recycled row does not show the last message's width.
        onBlocksChanged: blocks.updateNaturalWidth()
    }

    function reportSelection(text) { root.selectionTextChanged(text) }

    // Downloads the organization's uploads, hands other allowed links to
    // launchUrlSafely; always handled.
    function tapUrl(link, item) {
        const tap = document.tapAction(link)
        if (tap.action === "download") {
            if (Holders.downloadFilesCubit)
                Holders.downloadFilesCubit.requestDownload(tap.target)
        } else if (tap.action === "launch") {
            Utils.launchUrlSafely(item || root, tap.target)
        } else if (tap.action === "mention") {
            root.mentionTapped(parseInt(tap.target), item || root)
        }
        return true
    }

    Column {
        id: column
        width: root.width
        // While the body is read off the window's thread, its plain text takes about
        // the room its blocks will take, unseen, so the list does not jump.
        Loader {
            id: standIn
            active: document.reading
            visible: active
            sourceComponent: Item {
                objectName: "messageHtmlPlaceholder"
                // The width the text needs unwrapped, apart from the width it is given.
                readonly property real naturalWidth: unwrapped.implicitWidth
                width: root.width
                height: wrapped.implicitHeight
                opacity: 0
                Accessible.ignored: true
                Text {
                    id: unwrapped
                    visible: false
                    textFormat: Text.PlainText
                    text: document.placeholder
                    font: Theme.type.bodyMedium
                }
                Text {
                    id: wrapped
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: document.placeholder
                    font: Theme.type.bodyMedium
                }
            }
        }
        MessageHtmlBlocks {
            id: blocks
            // Until the body is read it holds the views of the row's earlier message.
            visible: !document.reading
            width: root.width
            host: root
            blocks: document.blockModel
            textColor: root.textColor
        }
        // The rest of a message too large to build at once.
        Loader {
            active: document.truncated
            visible: active
            sourceComponent: Text {
                objectName: "messageShowMore"
                textFormat: Text.PlainText
                topPadding: 8
                text: "…  " + t.messageBody.showMore
                font: Theme.type.labelMedium
                color: Theme.style.primaryText
                Accessible.role: Accessible.Button
                Accessible.name: t.messageBody.showMore
                TapHandler { onTapped: document.showMore() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
        // A card for each of the first two pages the message links to, made only
        // for a message that links to pages.
        Loader {
            active: root.previewLinks.length > 0
            visible: active
            sourceComponent: Column {
                topPadding: 8
                Repeater {
                    model: root.previewLinks
                    delegate: Item {
                        required property string modelData
                        width: Math.min(root.width, 480)
                        height: 112
                        LinkPreviewCard {
                            width: parent.width
                            link: parent.modelData
                        }
                    }
                }
            }
        }
    }
}
