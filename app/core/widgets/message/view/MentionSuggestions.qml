import QtQuick
import Tavrel

// The users to mention while a mention is typed. The views place it, feed it
// and move its highlight; it reports the chosen user's full name.
FocusScope {
    id: root
    objectName: "mentionSuggestions"
    property bool showPopup: false
    // Whether any candidate is loaded yet.
    property bool hasSuggestions: false
    property bool isPending: false
    // The matching users in display order: userId, fullName, avatarUrl.
    property var filteredMentions: null
    readonly property int rowCount: filteredMentions ? filteredMentions.count : 0
    readonly property int focusedIndex: highlight.focusedIndex
    // The list's scroll offset from its top.
    readonly property real scrollOffset: list.contentY - (list.originY - list.topMargin)
    signal select(string fullName)

    function moveNext() { highlight.moveNext() }
    function movePrevious() { highlight.movePrevious() }
    function selectFocused() { selectMention(highlight.focusedIndex) }
    function selectMention(index) {
        if (index >= 0 && index < rowCount)
            root.select(filteredMentions.fullNameAt(index))
    }

    implicitWidth: 300
    implicitHeight: 200
    opacity: showPopup ? 1 : 0
    // Hidden, it lets the pointer through.
    enabled: showPopup
    Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.InOutQuad } }
    Accessible.role: Accessible.List
    Accessible.name: t.input.mentions

    MentionSuggestionsState {
        id: highlight
        showPopup: root.showPopup
        rowCount: root.rowCount
        onScrollRequested: offset => root.scrollTo(offset)
        onSelectRequested: row => root.selectMention(row)
    }

    function scrollTo(offset) {
        if (!list.visible)
            return
        const top = list.originY - list.topMargin
        const end = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
        scroll.stop()
        scroll.from = list.contentY
        scroll.to = Math.max(top, Math.min(top + offset, end))
        scroll.start()
    }

    Keys.onPressed: event => {
        if (event.isAutoRepeat && event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        event.accepted = highlight.handleKey(event.key)
    }

    // A soft shadow under the card.
    Rectangle {
        anchors.fill: card
        anchors.topMargin: 2
        anchors.bottomMargin: -3
        anchors.leftMargin: -1
        anchors.rightMargin: -1
        radius: 13
        color: "#000000"
        opacity: 0.10
    }
    Rectangle {
        id: card
        width: 300
        height: 200
        radius: 12
        color: Theme.scheme.surface
        clip: true

        CircularProgress {
            objectName: "mentionSpinner"
            anchors.centerIn: parent
            visible: !root.hasSuggestions && root.isPending
        }

        Column {
            anchors.fill: parent
            visible: !(!root.hasSuggestions && root.isPending) && root.rowCount > 0
            LinearProgress {
                objectName: "mentionProgress"
                width: parent.width
                visible: root.isPending
            }
            ListView {
                id: list
                objectName: "mentionList"
                width: parent.width
                height: parent.height - (root.isPending ? 4 : 0)
                clip: true
                model: root.filteredMentions
                spacing: 4
                topMargin: 8
                bottomMargin: 8
                boundsBehavior: Flickable.StopAtBounds
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string fullName
                    required property string avatarUrl
                    readonly property bool highlighted: index === highlight.focusedIndex
                    objectName: "mentionRow_" + index
                    width: ListView.view.width
                    height: 44
                    color: highlighted ? Qt.alpha(Theme.scheme.primary, 0.1) : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: fullName
                    Row {
                        x: 12
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        UserAvatar {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 24
                            avatarUrl: row.avatarUrl
                            fallbackIcon: "account_circle"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 36
                            text: row.fullName
                            textFormat: Text.PlainText
                            font: Theme.type.bodyMedium
                            color: row.highlighted ? Theme.style.primaryText : Theme.scheme.onSurface
                            elide: Text.ElideRight
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onEntered: highlight.hover(row.index)
                        onClicked: root.selectMention(row.index)
                    }
                }
                NumberAnimation {
                    id: scroll
                    target: list
                    property: "contentY"
                    duration: 120
                    easing.type: Easing.OutCubic
                }
            }
        }

        Text {
            objectName: "mentionNothingFound"
            anchors.centerIn: parent
            visible: !(!root.hasSuggestions && root.isPending) && root.rowCount === 0
            text: t.input.nothingFound
            font: Theme.type.bodyMedium
            color: Qt.alpha(Theme.scheme.onSurface, 0.4)
        }
    }
}
