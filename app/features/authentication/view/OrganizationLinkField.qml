import QtQuick
import Tavrel

// The organization link field of both link forms: paste and clear buttons, and
// the link rule run on every change, and the reason a link failed.
FilledTextField {
    id: field
    objectName: "linkField"
    property SignInForms forms
    // Where Tab goes after the field's own buttons.
    property Item nextTab: null
    readonly property bool hasText: text.trim() !== ""
    // The link rule only: after a server's failure the same link can be sent again.
    readonly property bool linkValid: field.forms ? field.forms.linkProblem(field.text) === "" : errorText === ""

    function validate() {
        field.showProblem(field.forms.linkProblem(field.text))
    }
    // Shows the text of a problem key under "auth" (empty: none).
    function showProblem(problem) {
        field.errorText = problem === "" ? "" : t.auth[problem]
    }
    function pasteFromClipboard() {
        const text = field.forms.clipboardText()
        if (text === "") return
        field.text = text
        field.cursorPosition = text.length
        validate()
    }

    label: t.auth.organizationLink
    hint: t.auth.organizationLinkHint
    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
    rightPadding: hasText ? 92 : 52
    onTextChanged: {
        validate()
        // An edited link is sent anew; the answer about the old one no longer counts.
        if (field.forms && field.forms.checking) field.forms.cancelCheck()
    }
    KeyNavigation.tab: clearButton
    // The field takes the keys as its page opens, so a link can be typed at once;
    // a page may be made before it is placed in the window.
    function takeFocus() {
        if (visible && Window.window)
            forceActiveFocus()
    }
    Component.onCompleted: takeFocus()
    Window.onWindowChanged: takeFocus()
    onVisibleChanged: takeFocus()

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 4
        y: 8
        IconButton {
            id: clearButton
            objectName: "clearButton"
            visible: field.hasText
            focusPolicy: Qt.TabFocus
            KeyNavigation.tab: pasteButton
            iconName: "close"
            toolTip: t.auth.clear
            onClicked: {
                field.clear()
                field.validate()
            }
        }
        IconButton {
            id: pasteButton
            objectName: "pasteButton"
            focusPolicy: Qt.TabFocus
            KeyNavigation.tab: field.nextTab
            iconName: "content_paste"
            toolTip: t.auth.paste
            onClicked: field.pasteFromClipboard()
        }
    }
}
