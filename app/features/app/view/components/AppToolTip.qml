import QtQuick
import QtQuick.Templates as T
import Tavrel

// A small inverse-coloured hint.
T.ToolTip {
    id: control
    delay: 600
    timeout: 5000
    margins: 6
    padding: 6
    leftPadding: 8
    rightPadding: 8
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.min(320, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: Theme.type.bodySmall
        color: Theme.scheme.onInverseSurface
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 4
        color: Theme.scheme.inverseSurface
        opacity: 0.92
    }
}
