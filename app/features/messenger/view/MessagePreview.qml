import QtQuick
import Tavrel

// The last message of a chat or topic on one clipped line: pictures as "Image",
// emoji as glyphs, mentions bold in the primary colour, a spoiler by its header. With `opensLinks` false
// a tap on a link does nothing.
Item {
    id: root
    property string html: ""
    property bool opensLinks: true
    // The first line a screen reader says of the message ("" until it is read).
    readonly property alias spokenLine: line.spoken
    readonly property bool wide: ScreenSize.currentSize(Window.width > 0 ? Window.width : 1280) < ScreenSize.Tablet

    implicitWidth: wide ? 200 : 240
    implicitHeight: 20
    clip: true

    // Read on the readers' worker; no line until it is ready.
    PreviewLine {
        id: line
        objectName: "previewLine"
        html: root.html
    }

    Text {
        id: label
        objectName: "messagePreviewText"
        y: 1
        width: root.width
        height: 18
        text: line.ready ? line.styledText(Theme.style.primaryText, t.messageBody.spoiler) : ""
        textFormat: Text.StyledText
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        font: Theme.type.bodySmall
        color: Theme.textColors.secondary
        linkColor: Theme.style.primaryText
        onLinkActivated: link => {
            if (!root.opensLinks)
                return
            const target = MessagePreviewSupport.linkTarget(link)
            if (target !== "")
                Utils.launchUrlSafely(root, target)
        }
        HoverHandler {
            enabled: root.opensLinks
            cursorShape: label.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
