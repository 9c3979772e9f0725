import QtQuick
import QtQuick.Templates as T
import Tavrel

// Asks for a further organization's link. `finished` gives the trimmed link,
// the public server's link, or null when the dialog was closed.
T.Popup {
    id: dialog
    objectName: "addOrganizationDialog"
    signal finished(var link)

    property bool done: false
    function finish(link) {
        if (dialog.done) return
        dialog.done = true
        dialog.finished(link)
        dialog.close()
    }
    // A link passing the rule is checked with its server before it is given.
    function submit() {
        linkField.validate()
        if (linkField.hasText && linkField.linkValid) forms.checkServer(linkField.text.trim())
    }

    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    parent: T.Overlay.overlay
    width: Math.min(520, (parent ? parent.width : 568) - 48)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(24, (parent.height - height) / 2) : 24
    padding: 24
    // Closed, the keys go back to what had them when it opened.
    property Item focusBefore: null
    onAboutToShow: focusBefore = parent ? parent.Window.activeFocusItem : null
    onClosed: {
        Accessibility.giveFocusBack(parent ? parent.Window.window : null, focusBefore, contentItem.parent)
        focusBefore = null
        finish(null)
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
    background: Rectangle {
        radius: Theme.style.dialogRadius
        color: Theme.scheme.surfaceContainerHigh
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.style.divider
    }

    SignInForms {
        id: forms
        onServerChecked: (link, problem) => {
            if (problem === "") dialog.finish(linkField.text.trim())
            else linkField.showProblem(problem)
        }
    }

    // The dialog as a screen reader meets it: its own item, named (a popup takes no name of its own).
    Binding {
        target: dialog.contentItem && dialog.contentItem.parent ? dialog.contentItem.parent.Accessible : null
        property: "name"
        value: t.auth.addOrganization
    }

    contentItem: Column {
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, closeButton.height)
            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - closeButton.width - 8
                text: t.auth.addOrganization
                wrapMode: Text.Wrap
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
                Accessible.role: Accessible.Heading
            }
            IconButton {
                id: closeButton
                objectName: "closeButton"
                anchors.right: parent.right
                iconName: "close"
                toolTip: t.auth.close
                onClicked: dialog.finish(null)
            }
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
            onAccepted: dialog.submit()
        }
        FilledButton {
            id: addButton
            objectName: "addButton"
            width: parent.width
            minimumHeight: 48
            text: t.auth.add
            enabled: linkField.hasText && linkField.linkValid && !forms.checking
            pending: forms.checking
            Accessible.name: t.auth.add
            onClicked: dialog.submit()
            Keys.onReturnPressed: dialog.submit()
            Keys.onEnterPressed: dialog.submit()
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
            onTapped: dialog.finish(forms.publicServerLink)
        }
    }
}
