import QtQuick
import QtQuick.Templates as T
import Tavrel

// A filled input with 8-pixel corners, no border until focused, and a label
// that sits in the field while it is empty and floats above the text otherwise.
T.TextField {
    id: control
    property string label: ""
    property string hint: ""
    property string errorText: ""
    property color fillColor: Theme.style.inputFill
    readonly property bool floating: label !== "" && (activeFocus || text.length > 0 || preeditText.length > 0)
    readonly property bool hasError: errorText !== ""

    implicitWidth: Math.max(200, contentWidth + leftPadding + rightPadding)
    // The error line sits below the box; the box itself keeps its height.
    readonly property real errorSpace: hasError ? errorLine.implicitHeight + 4 : 0
    implicitHeight: Math.max(label !== "" ? 56 : 48, contentHeight + topPadding + bottomPadding - errorSpace) + errorSpace
    leftPadding: Theme.style.inputPaddingHorizontal
    rightPadding: Theme.style.inputPaddingHorizontal
    topPadding: label !== "" ? Theme.style.inputPaddingVertical + 12 : Theme.style.inputPaddingVertical
    bottomPadding: Theme.style.inputPaddingVertical + errorSpace
    verticalAlignment: TextInput.AlignVCenter

    font: Theme.type.bodyLarge
    color: enabled ? Theme.scheme.onSurface : Theme.style.disabledContent
    selectionColor: Theme.style.inputFocusedBorder
    selectedTextColor: Theme.scheme.onSurface
    placeholderTextColor: Theme.style.inputHint
    placeholderText: label === "" || floating ? hint : ""
    // Also read by the accessibility layer while the text is hidden.
    readonly property string accessibleName: label !== "" ? label : hint
    Accessible.name: accessibleName
    // The error under the field while there is one, else the hint in view.
    function accessibleDescription() { return hasError ? errorText : placeholderText }
    Accessible.description: accessibleDescription()
    // Qt Quick writes the placeholder there as it changes and when a screen reader
    // comes; ours goes back.
    Accessible.onDescriptionChanged: {
        if (Accessible.description !== accessibleDescription())
            Accessible.description = Qt.binding(accessibleDescription)
    }

    background: Item {
        implicitHeight: 56
        Rectangle {
            id: box
            width: parent.width
            height: parent.height - control.errorSpace
            radius: Theme.style.inputRadius
            color: control.fillColor
            opacity: control.enabled ? 1 : 0.6
            border.width: control.hasError ? 1.2 : control.activeFocus ? Theme.style.inputFocusedBorderWidth : 0
            border.color: control.hasError ? Theme.scheme.error : Theme.style.inputFocusedBorder
        }
        Text {
            id: labelText
            visible: control.label !== ""
            text: control.label
            textFormat: Text.PlainText
            x: control.leftPadding
            y: control.floating ? 8 : (box.height - height) / 2
            font.family: Theme.fontFamily
            font.pixelSize: control.floating ? 12 : Theme.type.bodyLarge.pixelSize
            color: control.hasError ? Theme.scheme.error : Theme.style.inputLabel
            elide: Text.ElideRight
            width: box.width - control.leftPadding - control.rightPadding
            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on font.pixelSize { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
        // The template draws no placeholder of its own.
        Text {
            objectName: "hintText"
            visible: control.placeholderText !== "" && control.text.length === 0 && control.preeditText.length === 0
            text: control.placeholderText
            textFormat: Text.PlainText
            x: control.leftPadding
            y: control.topPadding
            width: box.width - control.leftPadding - control.rightPadding
            height: control.height - control.topPadding - control.bottomPadding
            verticalAlignment: Text.AlignVCenter
            font: control.font
            color: control.placeholderTextColor
            elide: Text.ElideRight
        }
        Text {
            id: errorLine
            visible: control.hasError
            anchors.bottom: parent.bottom
            x: control.leftPadding
            width: parent.width - control.leftPadding - control.rightPadding
            text: control.errorText
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.scheme.error
            wrapMode: Text.Wrap
        }
    }

    HoverHandler {
        cursorShape: Qt.IBeamCursor
    }
}
