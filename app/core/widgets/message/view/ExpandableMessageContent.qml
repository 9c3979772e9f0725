import QtQuick
import Tavrel

// A message's text, collapsed to 500 pixels with a fade and a toggle when it is
// taller. The text's own height is the measure; a change of half a pixel or
// less keeps the old one, so the measure settles.
Column {
    id: root
    objectName: "expandableMessageContent"
    property string content
    property real messageId: 0
    property color backgroundColor: Theme.scheme.surface
    property bool narrow: false
    property bool expanded: false
    // The toggle is a Tab stop (the row the keyboard walk is on).
    property bool tabStop: true
    // -1 until measured.
    property real measuredHeight: -1
    property bool measureScheduled: false
    readonly property bool tall: measuredHeight > 500.5
    readonly property bool collapsed: !expanded && tall
    readonly property alias html: html
    signal selectionTextChanged(string text)
    signal mentionTapped(int userId, Item chip)

    // The width the text needs; Infinity when it takes any width given. A tall message is
    // at least as wide as its toggle's longer label on one line.
    readonly property real naturalWidth: Math.max(html.naturalWidth, tall ? Math.max(120, toggleLabelWidth + 32) : 0)
    readonly property real toggleLabelWidth: Math.ceil(Math.max(moreMetrics.advanceWidth, lessMetrics.advanceWidth))
    spacing: 0

    onContentChanged: {
        expanded = false
        measuredHeight = -1
        scheduleMeasure()
    }
    Component.onCompleted: scheduleMeasure()

    function scheduleMeasure() {
        if (measureScheduled)
            return
        measureScheduled = true
        Qt.callLater(measure)
    }
    function measure() {
        measureScheduled = false
        // The stand-in shown while the body is read is not the text's height.
        if (html.document.reading)
            return
        const h = html.implicitHeight
        if (h <= 0)
            return
        if (measuredHeight >= 0 && Math.abs(h - measuredHeight) <= 0.5)
            return
        measuredHeight = h
    }

    TextMetrics {
        id: moreMetrics
        font.family: Theme.type.titleSmall.family
        font.pixelSize: Theme.type.titleSmall.pixelSize
        font.weight: Font.Bold
        text: t.messageBody.showMore.toUpperCase()
    }
    TextMetrics {
        id: lessMetrics
        font: moreMetrics.font
        text: t.messageBody.showLess.toUpperCase()
    }

    Connections {
        target: html.document
        function onReadingChanged() { root.scheduleMeasure() }
    }

    Item {
        id: frame
        width: root.width
        height: root.collapsed ? 500 : html.implicitHeight
        clip: root.collapsed
        MessageHtml {
            id: html
            width: parent.width
            content: root.content
            messageId: root.messageId
            narrow: root.narrow
            tabStop: root.tabStop
            onImplicitHeightChanged: root.scheduleMeasure()
            onSelectionTextChanged: text => root.selectionTextChanged(text)
            onMentionTapped: (userId, chip) => root.mentionTapped(userId, chip)
        }
        // The fade and the toggle are made only for a tall message.
        Loader {
            anchors.fill: parent
            active: root.collapsed
            sourceComponent: Rectangle {
                objectName: "contentFade"
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(root.backgroundColor.r, root.backgroundColor.g, root.backgroundColor.b, 0) }
                    GradientStop { position: 0.7; color: Qt.rgba(root.backgroundColor.r, root.backgroundColor.g, root.backgroundColor.b, 0) }
                    GradientStop { position: 1.0; color: Qt.rgba(root.backgroundColor.r, root.backgroundColor.g, root.backgroundColor.b, 0.98) }
                }
            }
        }
    }
    Loader {
        active: root.tall
        visible: active
        width: root.width
        sourceComponent: Column {
            topPadding: 6
            Rectangle {
                id: toggle
                objectName: "expandToggle"
                width: parent.width
                height: toggleText.implicitHeight + 20
                radius: 8
                color: Qt.rgba(Theme.scheme.surfaceContainerHighest.r, Theme.scheme.surfaceContainerHighest.g,
                               Theme.scheme.surfaceContainerHighest.b, 0.6)
                readonly property string label: (root.expanded ? t.messageBody.showLess : t.messageBody.showMore).toUpperCase()
                Accessible.role: Accessible.Button
                Accessible.name: label
                Accessible.focusable: activeFocusOnTab
                Accessible.onPressAction: root.expanded = !root.expanded
                activeFocusOnTab: root.tabStop
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        root.expanded = !root.expanded
                }
                // Inside the toggle: the message's frame clips at its edges.
                FocusRing {
                    objectName: "expandToggleFocusRing"
                    anchors.margins: 1
                    radius: 7
                    shown: toggle.activeFocus
                }
                Text {
                    id: toggleText
                    anchors.centerIn: parent
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    // A bubble narrower than the label takes it on two lines.
                    wrapMode: Text.WordWrap
                    text: toggle.label
                    textFormat: Text.PlainText
                    font: moreMetrics.font
                    color: Theme.style.primaryText
                }
                TapHandler { onTapped: root.expanded = !root.expanded }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
