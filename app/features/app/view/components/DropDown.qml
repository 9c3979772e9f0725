import QtQuick
import QtQuick.Templates as T
import Tavrel

// A drop-down field: an outlined box with 8-pixel corners and a menu with 8-pixel corners.
T.ComboBox {
    id: control
    property string label: ""

    implicitWidth: 220
    implicitHeight: 48
    leftPadding: 16
    rightPadding: 44
    font: Theme.type.bodyLarge
    hoverEnabled: true
    Accessible.name: label

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? Theme.scheme.onSurface : Theme.style.disabledContent
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: SvgIcon {
        x: control.width - width - 12
        y: (control.height - height) / 2
        name: "arrow_down"
        color: Theme.scheme.onSurfaceVariant
        rotation: control.popup.visible ? 180 : 0
        Behavior on rotation { NumberAnimation { duration: 150 } }
    }
    background: Rectangle {
        radius: Theme.style.dropDownMenuRadius
        color: "transparent"
        border.width: control.activeFocus || control.popup.visible ? 2 : 1
        border.color: control.activeFocus || control.popup.visible ? Theme.scheme.primary : Theme.style.dropDownBorder
        opacity: control.enabled ? 1 : 0.38
        FocusRing {
            objectName: "dropDownFocusRing"
            radius: parent.radius + 3
            shown: control.visualFocus && !control.popup.visible
        }
    }

    delegate: T.ItemDelegate {
        id: item
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 44
        leftPadding: 16
        rightPadding: 16
        hoverEnabled: true
        highlighted: control.highlightedIndex === index
        text: control.textAt(index)
        contentItem: Text {
            text: item.text
            textFormat: Text.PlainText
            font: Theme.type.bodyLarge
            color: Theme.scheme.onSurface
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: item.highlighted || item.hovered ? Theme.style.hoverOverlay : "transparent"
        }
        Accessible.name: text
    }

    popup: T.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + 16, 320)
        padding: 0
        topPadding: 8
        bottomPadding: 8
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            radius: Theme.style.dropDownMenuRadius
            color: Theme.scheme.surfaceContainer
            border.width: 1
            border.color: Theme.style.divider
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
