import QtQuick
import Tavrel

// The form for the first organization's link, or a new one after the current
// link was dropped: stores it at once and moves on.
Item {
    id: root
    objectName: "pasteBaseUrlView"
    property QtObject auth
    signal navigateRequested(string route)

    // The checked link is being stored.
    property bool busy: false
    property int saveTicket: -1
    property int publicTicket: -1
    readonly property bool pending: root.auth && root.auth.pasteBaseUrlPending

    implicitHeight: card.height

    function submit() {
        if (root.busy || forms.checking) return
        linkField.validate()
        const link = linkField.text.trim()
        if (!linkField.linkValid || link === "") return
        // The server is asked first; only a chat server's link is stored.
        forms.checkServer(link)
    }
    function addPublicServer() {
        root.busy = true
        root.publicTicket = root.auth.saveBaseUrlAsync(forms.publicServerLink)
    }

    SignInForms {
        id: forms
        onServerChecked: (link, problem) => {
            if (root.busy) return
            if (problem !== "") {
                linkField.showProblem(problem)
                return
            }
            root.busy = true
            root.saveTicket = root.auth.saveBaseUrlAsync(link)
        }
    }

    Connections {
        target: root.auth
        function onOperationFinished(ticket, ok) {
            if (ticket === root.saveTicket) {
                root.busy = false
                // A server that answered the check but then failed the save stays here with its reason.
                if (!root.auth.hasBaseUrl) {
                    linkField.showProblem("linkUnreachable")
                    return
                }
                root.navigateRequested("/messenger")
            } else if (ticket === root.publicTicket) {
                root.busy = false
                root.navigateRequested("/auth")
            }
        }
    }

    Rectangle {
        id: card
        width: Math.min(520, root.width - 32)
        height: column.implicitHeight + 48
        x: (root.width - width) / 2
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
                text: t.auth.addOrganization
                wrapMode: Text.Wrap
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: t.auth.addOrganizationHint
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.scheme.onSurfaceVariant
            }
            OrganizationLinkField {
                id: linkField
                width: parent.width
                forms: forms
                nextTab: addButton
                onAccepted: root.submit()
            }
            FilledButton {
                id: addButton
                objectName: "addButton"
                width: parent.width
                minimumHeight: 48
                text: t.auth.add
                enabled: linkField.hasText && linkField.linkValid && !root.busy && !forms.checking
                pending: root.busy || forms.checking || root.pending
                Accessible.name: t.auth.add
                onClicked: root.submit()
                Keys.onReturnPressed: root.submit()
                Keys.onEnterPressed: root.submit()
                KeyNavigation.tab: publicTile
            }
            AppDivider { width: parent.width }
            Text {
                width: parent.width
                text: t.auth.orPublicServer
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.scheme.onSurfaceVariant
            }
            PublicServerTile {
                id: publicTile
                width: parent.width
                onTapped: root.addPublicServer()
            }
        }
    }
}
