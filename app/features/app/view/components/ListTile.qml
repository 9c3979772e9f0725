import QtQuick
import QtQuick.Templates as T
import Tavrel

// A row with an optional leading item, a title, an optional subtitle and an
// optional trailing item; 8-pixel corners, hover and selection fill.
// A Tab stop: Space, Enter and Return press it (rows that only hold other
// controls set `focusPolicy: Qt.NoFocus`).
T.ItemDelegate {
    id: control
    property string subtitle: ""
    property Component leading: null
    property Component trailing: null
    property bool selected: false
    property color titleColor: Theme.scheme.onSurface

    implicitWidth: 320
    implicitHeight: Math.max(subtitle !== "" ? 64 : 48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true
    highlighted: selected
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat && enabled) control.clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat && enabled) control.clicked() }
    Accessible.role: Accessible.ListItem
    Accessible.name: text
    Accessible.description: subtitle

    contentItem: Item {
        implicitHeight: Math.max(texts.implicitHeight, leadingLoader.implicitHeight, trailingLoader.implicitHeight)
        implicitWidth: leadingLoader.implicitWidth + texts.implicitWidth + trailingLoader.implicitWidth + 32
        Loader {
            id: leadingLoader
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: control.leading
        }
        Column {
            id: texts
            anchors.left: leadingLoader.item ? leadingLoader.right : parent.left
            anchors.leftMargin: leadingLoader.item ? 16 : 0
            anchors.right: trailingLoader.item ? trailingLoader.left : parent.right
            anchors.rightMargin: trailingLoader.item ? 16 : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: control.text
                textFormat: Text.PlainText
                font: Theme.type.bodyLarge
                color: control.enabled ? control.titleColor : Theme.style.disabledContent
                // A narrow row takes a second line between words; a word wider than the row
                // takes a smaller size before the text is cut.
                wrapMode: Text.WordWrap
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: control.subtitle !== ""
                text: control.subtitle
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                color: Theme.textColors.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Loader {
            id: trailingLoader
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: control.trailing
        }
    }
    background: Rectangle {
        radius: Theme.style.listTileRadius
        color: control.selected ? Theme.cardColors.selectedBackground
             : control.down ? Theme.style.pressedOverlay
             : control.hovered ? Theme.style.hoverOverlay : "transparent"
        // Inside the row: lists and panels clip at their edges.
        FocusRing {
            objectName: "listTileFocusRing"
            anchors.margins: 0
            radius: Theme.style.listTileRadius
            shown: control.visualFocus
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
