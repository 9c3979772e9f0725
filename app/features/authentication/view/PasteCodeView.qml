import QtQuick
import QtQuick.Controls.Basic
import Tavrel

// Finishes a web sign-in with the code the server's page showed.
Item {
    property string screenName: "PasteCodeView"
    id: root
    objectName: "pasteCodeView"
    readonly property color stripColor: bar.color
    property QtObject auth
    signal navigateRequested(string route)
    // Set by the route stack: the page it was pushed over.
    property bool canGoBack: false
    signal backRequested()

    property bool busy: false
    property int submitTicket: -1
    readonly property bool hasCode: codeField.text.trim() !== ""

    function pasteFromClipboard() {
        const text = forms.clipboardText()
        if (text !== "") {
            codeField.text = text
            codeField.cursorPosition = text.length
        }
        forms.clearClipboardText()
    }

    function submit() {
        const code = codeField.text.trim()
        if (code === "" || root.busy) return
        root.busy = true
        root.submitTicket = root.auth.parsePastedZulipCodeAsync(code)
    }

    SignInForms { id: forms }

    // The code field has the keys whenever the page comes on top (it may have been built ahead).
    StackView.onActivated: codeField.forceActiveFocus()

    Connections {
        target: root.auth
        function onOperationFinished(ticket, ok) {
            if (ticket !== root.submitTicket) return
            root.busy = false
            if (root.auth.isAuthorized) root.navigateRequested("/messenger")
        }
    }

    AppBar {
        id: bar
        squareTop: true
        anchors.left: parent.left
        anchors.right: parent.right
        title: t.auth.pasteCodeTitle
        leading: IconButton {
            objectName: "pasteCodeBack"
            visible: root.canGoBack
            iconName: "arrow_left"
            iconColor: Theme.scheme.onSurface
            toolTip: t.appBar.back
            onClicked: root.backRequested()
        }
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, card.height + 32)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: card
            width: Math.min(520, flick.width - 32)
            height: column.implicitHeight + 48
            x: (flick.width - width) / 2
            y: Math.max(16, (flick.height - height) / 2)
            radius: 16
            color: Theme.scheme.surface
            border.width: 1
            border.color: Theme.style.divider

            Column {
                id: column
                x: 24
                y: 24
                width: card.width - 48
                spacing: 12

                Text {
                    width: parent.width
                    text: t.auth.enterCode
                    wrapMode: Text.Wrap
                    font: Theme.type.titleMedium
                    color: Theme.scheme.onSurface
                }
                Text {
                    width: parent.width
                    text: t.auth.codeExplanation
                    wrapMode: Text.Wrap
                    font: Theme.type.bodyMedium
                    color: Theme.scheme.onSurfaceVariant
                }

                FilledTextField {
                    id: codeField
                    objectName: "codeField"
                    width: parent.width
                    label: t.auth.token
                    hint: t.auth.tokenHint
                    focus: true
                    rightPadding: root.hasCode ? 92 : 52
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    KeyNavigation.tab: codeClearButton
                    onAccepted: root.submit()
                    Component.onCompleted: forceActiveFocus()
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        y: 8
                        IconButton {
                            id: codeClearButton
                            objectName: "clearButton"
                            visible: root.hasCode
                            focusPolicy: Qt.TabFocus
                            KeyNavigation.tab: codePasteButton
                            iconName: "close"
                            toolTip: t.auth.clear
                            onClicked: codeField.clear()
                        }
                        IconButton {
                            id: codePasteButton
                            objectName: "pasteButton"
                            focusPolicy: Qt.TabFocus
                            // Tab goes on by the page's order: Login while there is a code, else round
                            // to the back button (a Tab aimed at a disabled Login stayed here).
                            iconName: "content_paste"
                            toolTip: t.auth.paste
                            onClicked: root.pasteFromClipboard()
                        }
                    }
                }

                ErrorBox {
                    objectName: "errorBox"
                    width: parent.width
                    visible: root.auth && root.auth.parseTokenError !== ""
                    message: root.auth ? root.auth.parseTokenError : ""
                }

                FilledButton {
                    id: submitButton
                    objectName: "loginButton"
                    width: parent.width
                    minimumHeight: 48
                    text: t.auth.login
                    enabled: root.hasCode && !root.busy
                    pending: root.busy || (root.auth && root.auth.isParseTokenPending)
                    Accessible.name: t.auth.login
                    onClicked: root.submit()
                    Keys.onReturnPressed: root.submit()
                    Keys.onEnterPressed: root.submit()
                }
            }
        }
    }
}
