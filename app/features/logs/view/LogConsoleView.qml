import QtQuick
import QtQuick.Controls.Basic
import Tavrel

// The logger's entries as they come, newest at the bottom. The list follows
// new entries while it is scrolled to its end.
Rectangle {
    id: root
    objectName: "logConsoleView"
    property bool canGoBack: false
    signal backRequested()
    // The entries; takes the container's logger.
    readonly property alias model: entries

    color: Theme.scheme.surface

    LogConsoleModel { id: entries }

    AppBar {
        id: bar
        squareTop: true
        anchors.left: parent.left
        anchors.right: parent.right
        title: t.logConsole.title
        leading: IconButton {
            objectName: "logConsoleBack"
            visible: root.canGoBack
            iconName: "arrow_left"
            iconColor: Theme.scheme.onSurface
            toolTip: t.appBar.back
            onClicked: root.backRequested()
        }
    }

    Text {
        objectName: "logConsoleEmpty"
        anchors.centerIn: list
        visible: list.count === 0
        text: t.logConsole.empty
        font: Theme.type.bodyMedium
        color: Theme.scheme.onSurfaceVariant
    }

    ListView {
        id: list
        objectName: "logConsoleList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: entries
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { id: scrollBar }
        // Whether the end was in view before the latest rows arrived.
        property bool following: true

        onMovementEnded: following = atYEnd
        onCountChanged: if (following) Qt.callLater(positionViewAtEnd)
        // A full history drops its oldest entry for each new one: the count stays, the end moves.
        Connections {
            target: list.model
            function onRowsInserted() {
                if (!list.following)
                    return
                if (list.activeFocus)
                    list.currentIndex = list.count - 1
                Qt.callLater(list.positionViewAtEnd)
                Qt.callLater(list.showCurrent)
            }
        }
        Component.onCompleted: positionViewAtEnd()
        // A Tab stop: Up and Down walk the entries from the newest, Space or Enter unfolds one.
        activeFocusOnTab: true
        keyNavigationEnabled: true
        onActiveFocusChanged: {
            if (!activeFocus)
                return
            if (following)
                currentIndex = count - 1
            Qt.callLater(showCurrent)
        }
        // The current entry, wholly in view while the keys are on the list.
        function showCurrent() {
            if (activeFocus && currentIndex >= 0)
                positionViewAtIndex(currentIndex, ListView.Contain)
        }
        onCurrentIndexChanged: Qt.callLater(showCurrent)
        function toggleCurrent() { if (currentItem) currentItem.expanded = !currentItem.expanded }
        Keys.onSpacePressed: toggleCurrent()
        Keys.onReturnPressed: toggleCurrent()
        Keys.onEnterPressed: toggleCurrent()

        delegate: Item {
            id: row
            required property int index
            required property string key
            required property string time
            required property string title
            required property string message
            required property string details
            property bool expanded: false
            objectName: "logEntry_" + index
            width: ListView.view.width
            implicitHeight: column.implicitHeight + 17
            ListView.onReused: expanded = false
            Accessible.role: Accessible.ListItem
            Accessible.name: title + " " + message
            FocusRing {
                objectName: "logEntryFocusRing"
                anchors.margins: 3
                shown: row.ListView.isCurrentItem && list.activeFocus
            }

            readonly property color kindColor: key === "http-error" ? Theme.scheme.error
                                             : key === "http-response" ? Theme.scheme.tertiary
                                             : key === "route" ? Theme.scheme.secondary
                                             : Theme.scheme.primary
            // The title in a tone of the same colour that reads on the console.
            readonly property color titleColor: key === "http-error" ? Theme.style.logErrorText
                                              : key === "http-response" ? Theme.style.logResponseText
                                              : key === "route" ? Theme.style.logRouteText
                                              : Theme.style.logOtherText

            Column {
                id: column
                x: 16
                y: 8
                width: parent.width - 32
                spacing: 4

                Row {
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: row.kindColor
                    }
                    Text {
                        objectName: "logEntryTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.title
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge
                        color: row.titleColor
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.time
                        textFormat: Text.PlainText
                        font: Theme.type.labelSmall
                        color: Theme.scheme.onSurfaceVariant
                    }
                }
                Text {
                    objectName: "logEntryMessage"
                    width: parent.width
                    text: row.message
                    font: Theme.type.bodyMedium
                    color: Theme.scheme.onSurface
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "logEntryDetails"
                    visible: text !== ""
                    width: parent.width
                    text: row.details
                    font.family: "monospace"
                    font.pixelSize: 12
                    color: Theme.scheme.onSurfaceVariant
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: row.expanded ? 200 : 6
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    TapHandler { onTapped: row.expanded = !row.expanded }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
            AppDivider {
                anchors.bottom: parent.bottom
                width: parent.width
            }
        }
    }
}
