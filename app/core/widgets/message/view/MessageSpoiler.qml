import QtQuick
import Tavrel

// A spoiler's content, hidden until tapped; a tap on the hidden box shows it, a tap
// on the bar beside the shown content hides it again.
Item {
    id: root
    objectName: "messageSpoiler"
    property string text
    // The content's view, built once; its text when none is given.
    property Component content
    property bool revealed: false
    property bool shownOnce: false
    onRevealedChanged: if (revealed) shownOnce = true
    implicitWidth: revealed ? parent ? parent.width : shown.implicitWidth : hidden.implicitWidth
    implicitHeight: revealed ? shown.implicitHeight : hidden.implicitHeight
    clip: true
    Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.Button
    Accessible.name: revealed ? text : t.messageBody.showSpoiler

    Rectangle {
        id: hidden
        implicitWidth: label.implicitWidth + 16
        implicitHeight: label.implicitHeight + 8
        radius: 6
        color: Theme.scheme.surface
        opacity: root.revealed ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Text {
            id: label
            anchors.centerIn: parent
            text: t.messageBody.showSpoiler
            font: Theme.type.bodyMedium
            color: Theme.textColors.secondary
            Component.onCompleted: font.underline = true
        }
    }
    Item {
        id: shown
        width: root.width
        implicitHeight: body.implicitHeight
        opacity: root.revealed ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Rectangle {
            x: 8
            width: 4
            height: parent.height
            color: Theme.style.divider
        }
        Loader {
            id: body
            x: 16
            width: parent.width - 16
            // Made when first shown.
            active: root.revealed || root.shownOnce
            sourceComponent: root.content || plainText
        }
        Component {
            id: plainText
            Text {
                text: root.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.textColors.primary
            }
        }
        Item {  // the bar hides the content again
            width: 16
            height: parent.height
            TapHandler { onTapped: root.revealed = false }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
    TapHandler {
        enabled: !root.revealed
        onTapped: root.revealed = true
    }
    HoverHandler { enabled: !root.revealed; cursorShape: Qt.PointingHandCursor }
}
