import QtQuick
import QtQuick.Controls
import Tavrel

// The body of a message row: the sender line (with the topic chip), then the
// text, at least 30 and at most `maxWidth` wide.
Column {
    id: root
    objectName: "messageBody"
    property bool showSenderName: false
    property bool isSkeleton: false
    property bool showTopic: false
    property string senderFullName
    property string subject
    // The message's HTML; the item gives none for a placeholder.
    property alias content: expandable.content
    property real messageId: 0
    property real maxWidth: 300
    property bool narrow: false
    property color backgroundColor: Theme.scheme.surface
    // Its topic chip and Show more are Tab stops (the row the keyboard walk is on).
    property bool tabStop: true
    signal selectionTextChanged(string text)
    signal topicTapped()
    signal mentionTapped(int userId, Item chip)

    readonly property color skeletonColor: Theme.scheme.surfaceContainerHighest
    readonly property bool showsTopicChip: showSenderName && showTopic && subject !== ""
    spacing: 2

    Row {
        visible: root.showSenderName
        // Between the name and the topic chip.
        spacing: 12
        Loader {
            active: root.isSkeleton
            visible: active
            sourceComponent: Rectangle {
                width: 80
                height: 10
                radius: 2
                color: root.skeletonColor
            }
        }
        Text {
            id: senderName
            visible: !root.isSkeleton
            objectName: "senderName"
            anchors.verticalCenter: parent.verticalCenter
            // A hidden line does not lay out each name the row takes.
            text: root.showSenderName ? root.senderFullName : ""
            textFormat: Text.PlainText
            font: Theme.type.titleSmall
            color: Theme.style.primaryText
            elide: Text.ElideRight
            // Beside a long topic the name keeps at least about half the line; the topic gives way.
            width: Math.min(implicitWidth, root.showsTopicChip
                            ? Math.max(root.maxWidth * 0.5, root.maxWidth - topicChip.naturalWidth - 12)
                            : root.maxWidth)
        }
        Loader {
            id: topicChip
            active: root.showsTopicChip
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            // The chip's own width (bar, gap, text), and what the name leaves of the line.
            readonly property real naturalWidth: item ? item.naturalWidth : 0
            readonly property real room: Math.max(0, root.maxWidth - senderName.width - 12)
            sourceComponent: Row {
                id: chipRow
                objectName: "topicChip"
                readonly property real naturalWidth: 7 + topicText.implicitWidth
                spacing: 4
                activeFocusOnTab: root.tabStop
                Accessible.role: Accessible.Link
                Accessible.name: topicText.text
                Accessible.focusable: activeFocusOnTab
                Accessible.onPressAction: root.topicTapped()
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        root.topicTapped()
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3
                    height: 14
                    radius: 14
                    color: "#FF8438"
                }
                Text {
                    id: topicText
                    text: "# " + root.subject
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium
                    color: Theme.textColors.tertiary
                    width: Math.min(implicitWidth, topicChip.room - 7)
                    elide: Text.ElideRight
                    Accessible.ignored: true
                    // Round the bar and the text, outside the row's layout.
                    FocusRing {
                        objectName: "topicChipFocusRing"
                        anchors.leftMargin: -10
                        radius: 4
                        shown: chipRow.activeFocus
                    }
                }
                TapHandler { onTapped: root.topicTapped() }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    Loader {
        active: root.isSkeleton
        visible: active
        sourceComponent: Rectangle {
            width: 150
            height: 14
            radius: 2
            color: root.skeletonColor
        }
    }
    ExpandableMessageContent {
        id: expandable
        visible: !root.isSkeleton
        width: Math.max(30, Math.min(root.maxWidth, naturalWidth + 1))
        messageId: root.messageId
        narrow: root.narrow
        backgroundColor: root.backgroundColor
        tabStop: root.tabStop
        onSelectionTextChanged: text => root.selectionTextChanged(text)
        onMentionTapped: (userId, chip) => {
            root.mentionTapped(userId, chip)
            root.openMentionPopup(userId, chip)
        }
    }

    // A mentioned user's card, under the tapped chip when there is room, else above.
    // Made on the first tap: most bodies never open one.
    property Popup mentionPopup: null
    function openMentionPopup(userId, chip) {
        const overlay = Overlay.overlay
        if (!overlay || !chip)
            return
        if (!mentionPopup)
            mentionPopup = mentionPopupComponent.createObject(root)
        // A chip has a box; any other item gives the pointer's line.
        const pointer = chip.pointer !== undefined ? chip.pointer : null
        const top = chip.mapToItem(overlay, pointer ? pointer.x : 0, pointer ? pointer.y - 10 : 0)
        const bottom = chip.mapToItem(overlay, 0, pointer ? pointer.y + 10 : chip.height)
        mentionPopup.userId = userId
        mentionPopup.x = Math.max(8, Math.min(top.x - (pointer ? 16 : 0), overlay.width - mentionPopup.width - 8))
        mentionPopup.anchorTop = top.y
        mentionPopup.anchorBottom = bottom.y
        mentionPopup.open()
    }
    Component {
        id: mentionPopupComponent
        Popup {
            id: mentionPopup
            objectName: "mentionPopup"
            property int userId: 0
            property real anchorTop: 0
            property real anchorBottom: 0
            parent: Overlay.overlay
            width: 200
            padding: 8
            y: parent && anchorBottom + 4 + height + 8 > parent.height ? Math.max(8, anchorTop - height - 4) : anchorBottom + 4
            background: Rectangle {
                radius: 8
                color: Theme.scheme.surface
                border.width: 1
                border.color: Theme.scheme.outlineVariant
            }
            contentItem: Loader {
                active: mentionPopup.visible
                sourceComponent: UserPopupProfile {
                    width: mentionPopup.availableWidth
                    dataUserId: mentionPopup.userId
                    onCloseRequested: mentionPopup.close()
                }
            }
        }
    }
}
