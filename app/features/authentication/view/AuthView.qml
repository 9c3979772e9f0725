import QtQuick
import QtQuick.Controls.Basic
import Tavrel

// The sign-in form of the current organization. A focus scope: the page's focus
// reaches the email field first.
FocusScope {
    id: root
    objectName: "authView"
    // AuthCubit and OrganizationsCubit.
    property QtObject auth
    property QtObject organizations
    // Where the view wants to go: a route name, replacing or pushing.
    signal navigateRequested(string route)
    signal pushRequested(string route)

    readonly property bool wide: (Window.window ? Window.window.width : width) > 768
    property bool hidePassword: true
    property int initialTicket: -1
    property bool initialLoadDone: false
    property int loginTicket: -1
    property int webTicket: -1
    // The web sign-in link shown for copying when no browser opened it.
    property string webLink: ""
    property int clearTicket: -1
    property real lastOrganizationId: -2
    // What the last Login found wrong; the texts follow the language.
    property int emailProblem: SignInForms.NoProblem
    property bool passwordMissing: false
    property string emailError: emailProblem === SignInForms.EmptyEmail ? t.auth.enterEmail
                              : emailProblem === SignInForms.InvalidEmail ? t.auth.invalidEmail : ""
    property string passwordError: passwordMissing ? t.auth.emptyPassword : ""

    function getInitialData() {
        root.initialLoadDone = false
        root.webLink = ""
        root.initialTicket = root.auth.getServerSettingsAsync()
    }

    function submit() {
        root.emailProblem = forms.emailProblem(emailField.text)
        root.passwordMissing = passwordField.text.length === 0
        if (root.emailProblem !== SignInForms.NoProblem || root.passwordMissing) return
        root.loginTicket = root.auth.loginAsync(emailField.text, passwordField.text)
    }

    Component.onCompleted: {
        if (root.organizations) root.lastOrganizationId = root.organizations.selectedOrganizationId
        if (root.auth) getInitialData()
    }

    SignInForms { id: forms }

    Connections {
        target: root.organizations
        function onStateChanged() {
            const id = root.organizations.selectedOrganizationId
            if (id === root.lastOrganizationId) return
            root.lastOrganizationId = id
            root.getInitialData()
        }
    }
    Connections {
        target: root.auth
        function onOperationFinished(ticket, ok) {
            if (ticket === root.initialTicket) {
                root.initialLoadDone = true
            } else if (ticket === root.loginTicket) {
                if (!ok) return
                focusSink.forceActiveFocus()
                root.navigateRequested("/messenger")
            } else if (ticket === root.webTicket) {
                if (!ok) return
                root.webLink = root.auth.webSignInLink
                if (root.webLink === "") root.pushRequested("/paste-token")
            } else if (ticket === root.clearTicket) {
                root.navigateRequested("/paste-base-url")
            }
        }
    }

    // A tap outside the fields takes the keyboard focus away.
    MouseArea {
        anchors.fill: parent
        onClicked: focusSink.forceActiveFocus()
    }
    Item {
        id: focusSink
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 32)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: card
            property real margin: root.wide ? 24 : 16
            Behavior on margin { NumberAnimation { duration: 180 } }
            width: Math.min(420, flick.width - 32)
            height: column.implicitHeight + 2 * margin
            x: (flick.width - width) / 2
            y: Math.max(16, (flick.height - height) / 2)
            radius: 16
            color: Theme.scheme.surface
            border.width: root.wide ? 0 : 1
            border.color: Theme.style.divider

            Rectangle {
                visible: root.wide
                z: -1
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.leftMargin: -2
                anchors.rightMargin: -2
                anchors.bottomMargin: -6
                radius: parent.radius + 2
                color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.08)
            }

            Column {
                id: column
                x: card.margin
                y: card.margin
                width: card.width - 2 * card.margin
                spacing: 12

                Item {
                    width: parent.width
                    height: 20
                    CircularProgress {
                        objectName: "initialLoadIndicator"
                        anchors.right: parent.right
                        width: 20
                        height: 20
                        strokeWidth: 2
                        visible: !root.initialLoadDone
                    }
                }

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 90
                    height: 90
                    Image {
                        id: organizationImage
                        objectName: "organizationImage"
                        anchors.fill: parent
                        source: root.auth ? root.auth.selectedOrganizationImageUrl : ""
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        visible: source != "" && status !== Image.Error
                    }
                    KorvaneLogo {
                        objectName: "productLogo"
                        anchors.centerIn: parent
                        size: 90
                        visible: !organizationImage.visible
                    }
                }

                Text {
                    objectName: "organizationName"
                    visible: text !== ""
                    width: parent.width
                    text: root.auth ? root.auth.selectedOrganizationName : ""
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    font: Theme.type.titleMedium
                    color: Theme.scheme.onSurface
                }

                Row {
                    objectName: "currentServerRow"
                    visible: root.auth && root.auth.hasSelectedOrganization
                    width: parent.width
                    spacing: 6
                    Text {
                        id: currentServerLabel
                        text: t.auth.currentServer
                        font: Theme.type.bodyMedium
                        color: Theme.scheme.onSurfaceVariant
                    }
                    Text {
                        width: parent.width - currentServerLabel.width - parent.spacing
                        text: root.auth ? root.auth.selectedOrganizationBaseUrl : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Theme.type.bodyMedium
                        color: Theme.scheme.onSurface
                    }
                }

                Text {
                    text: t.auth.login
                    font: Theme.type.headlineSmall
                    color: Theme.scheme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                FilledTextField {
                    id: emailField
                    objectName: "emailField"
                    width: parent.width
                    label: t.auth.email
                    hint: t.auth.emailHint
                    errorText: root.emailError
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    focus: true
                    KeyNavigation.tab: passwordField
                    onAccepted: passwordField.forceActiveFocus()
                }

                FilledTextField {
                    id: passwordField
                    objectName: "passwordField"
                    width: parent.width
                    label: t.auth.password
                    hint: t.auth.passwordHint
                    errorText: root.passwordError
                    echoMode: root.hidePassword ? TextInput.Password : TextInput.Normal
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                    rightPadding: 48
                    KeyNavigation.tab: passwordVisibility
                    onAccepted: root.submit()
                    IconButton {
                        id: passwordVisibility
                        objectName: "passwordVisibilityButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        y: 8
                        // Tab reaches it; a click leaves the focus in the field.
                        focusPolicy: Qt.TabFocus
                        KeyNavigation.tab: loginButton
                        KeyNavigation.backtab: passwordField
                        iconName: root.hidePassword ? "visibility_off" : "visibility"
                        toolTip: root.hidePassword ? t.auth.showPassword : t.auth.hidePassword
                        onClicked: root.hidePassword = !root.hidePassword
                    }
                }

                ErrorBox {
                    objectName: "errorBox"
                    width: parent.width
                    visible: root.auth && root.auth.errorMessage !== ""
                    message: root.auth ? root.auth.errorMessage : ""
                }

                FilledButton {
                    id: loginButton
                    objectName: "loginButton"
                    width: parent.width
                    minimumHeight: 48
                    text: t.auth.login
                    enabled: !(root.auth && root.auth.isPending)
                    pending: root.auth && root.auth.isPending
                    Accessible.name: t.auth.login
                    onClicked: root.submit()
                    Keys.onReturnPressed: root.submit()
                    Keys.onEnterPressed: root.submit()
                }

                Repeater {
                    model: root.auth && root.auth.hasServerSettings && root.initialLoadDone ? root.auth.externalMethods : []
                    delegate: OutlinedButton {
                        required property var modelData
                        objectName: "externalMethodButton"
                        width: column.width
                        minimumHeight: 48
                        text: t.auth.loginWith(modelData.displayName)
                        onClicked: root.webTicket = root.auth.startOidcMobileFlowAsync(modelData.loginUrl)
                    }
                }

                // No browser opened: the link to copy, then on to the code.
                Rectangle {
                    objectName: "webSignInLinkBox"
                    visible: root.webLink !== ""
                    width: parent.width
                    height: visible ? linkColumn.implicitHeight + 24 : 0
                    radius: 12
                    color: Theme.scheme.surfaceContainerHigh
                    Column {
                        id: linkColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 8
                        Text {
                            width: parent.width
                            text: t.auth.noBrowser
                            wrapMode: Text.Wrap
                            font: Theme.type.bodyMedium
                            color: Theme.scheme.onSurface
                        }
                        TextEdit {
                            objectName: "webSignInLink"
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WrapAnywhere
                            text: root.webLink
                            font: Theme.type.bodySmall
                            color: Theme.style.primaryText
                            selectionColor: Theme.scheme.primary
                            selectedTextColor: Theme.scheme.onPrimary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Row {
                            spacing: 8
                            OutlinedButton {
                                objectName: "copyWebSignInLink"
                                minimumHeight: 40
                                text: t.auth.copyLink
                                onClicked: forms.copyText(root.webLink)
                            }
                            FilledButton {
                                objectName: "enterWebSignInCode"
                                minimumHeight: 40
                                text: t.auth.enterWebCode
                                onClicked: root.pushRequested("/paste-token")
                            }
                        }
                    }
                }

                OutlinedButton {
                    objectName: "logoutFromOrganizationButton"
                    width: parent.width
                    minimumHeight: 44
                    iconName: "logout"
                    text: t.auth.logoutFromOrganization
                    foreground: Theme.scheme.error
                    borderColor: Theme.scheme.error
                    onClicked: root.clearTicket = root.auth.clearBaseUrlAsync()
                }
            }
        }
    }
}
