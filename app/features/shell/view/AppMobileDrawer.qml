import QtQuick
import QtQuick.Controls
import Tavrel

// The side drawer: the organizations, "Add organization" and "Services".
// It opens only on request, never by an edge swipe (no drag margin); it stays
// interactive, since a drawer that is not ignores Escape and presses outside.
Drawer {
    id: root
    objectName: "appMobileDrawer"
    property var organizations
    property bool narrow: false
    signal addOrganizationRequested()
    // The caller opens the service catalogue after the drawer has closed.
    signal servicesRequested()

    dragMargin: 0
    // Open, it holds the keys: Escape or a press outside closes it, and the keys go back where they were.
    focus: true
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    property Item focusBefore: null
    function ownWindow() { return parent ? parent.Window.window : null }
    onAboutToShow: {
        const window = ownWindow()
        focusBefore = window ? window.activeFocusItem : null
    }
    // The keys go to the first entry as the drawer starts to slide in (a key pressed
    // meanwhile is kept), wherever they were when it last closed; the Tab chain
    // passes hidden items by, so this waits until the drawer is shown.
    onVisibleChanged: {
        if (!visible)
            return
        Accessibility.trapFocus(column)
        column.forceActiveFocus()
        Accessibility.focusNextInside(column, true)
    }
    onClosed: {
        const target = focusBefore
        focusBefore = null
        Accessibility.giveFocusBack(ownWindow(), target, column)
    }
    // The drawer belongs to the narrow layout: widening the window closes it.
    onNarrowChanged: if (!narrow) close()
    edge: Qt.LeftEdge
    width: Math.min(320, parent ? parent.width * 0.85 : 320)
    height: parent ? parent.height : 0
    background: Rectangle { color: Theme.scheme.surface }

    // A switch started here closes the drawer when it is over, if the user
    // has not closed it meanwhile; also while it still slides in (a choice by
    // keys can come before the slide ends, and the selected one switches at once).
    Connections {
        target: root.organizations
        ignoreUnknownSignals: true
        function onOrganizationSwitched() { if (root.visible) root.close() }
    }

    contentItem: Flickable {
        // The drawer as a screen reader meets it (a popup takes no names of its own).
        Accessible.role: Accessible.Dialog
        Accessible.name: t.organizations.title
        contentHeight: column.implicitHeight + 36
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 12
            y: 18
            width: parent.width - 24
            spacing: 0
            // Up and Down walk the drawer's entries as Tab does.
            Keys.onUpPressed: Accessibility.focusNextInside(column, false)
            Keys.onDownPressed: Accessibility.focusNextInside(column, true)

            Text {
                text: t.organizations.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font: Theme.type.bodyLarge
                color: Theme.scheme.onSurface
                bottomPadding: 8
            }
            Repeater {
                model: root.organizations
                delegate: OrganizationHorizontalItem {
                    required property var model
                    objectName: "organizationRow_" + model.organizationId
                    width: column.width
                    name: model.name
                    imageUrl: model.imageUrl
                    unreadCount: model.unreadCount
                    isSelected: model.isSelected
                    connectionState: model.connectionState
                    connectionError: model.connectionError
                    narrow: root.narrow
                    onSelectRequested: root.organizations.select(model.organizationId)
                    onRemoveRequested: {
                        popup.close()
                        root.organizations.remove(model.organizationId)
                    }
                }
            }
            Item { width: 1; height: 12 }
            Button {
                id: addButton
                objectName: "drawerAddOrganization"
                width: column.width
                height: 40
                Accessible.name: t.organizations.addOrganization
                onClicked: root.addOrganizationRequested()
                Keys.onReturnPressed: event => { if (!event.isAutoRepeat) addButton.clicked() }
                Keys.onEnterPressed: event => { if (!event.isAutoRepeat) addButton.clicked() }
                background: Rectangle {
                    radius: 8
                    color: Theme.style.outlinedBackground
                    border.width: 1
                    border.color: Theme.style.outlinedBorder
                    FocusRing {
                        objectName: "drawerAddFocusRing"
                        anchors.margins: 0
                        shown: addButton.visualFocus
                    }
                }
                contentItem: Row {
                    spacing: 8
                    leftPadding: 8
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "add"
                        width: 20
                        height: 20
                        color: Theme.textColors.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: t.organizations.addOrganization
                        font: Theme.type.bodyMedium
                        color: Theme.scheme.onSurface
                    }
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            Item { width: 1; height: 12 }
            Rectangle {
                objectName: "drawerServices"
                width: column.width
                height: servicesRow.implicitHeight + 20
                radius: 8
                readonly property color base: Theme.scheme.onSurface
                color: Qt.rgba(base.r, base.g, base.b, servicesArea.pressed ? 0.12 : servicesArea.containsMouse ? 0.06 : 0)
                Accessible.role: Accessible.Button
                Accessible.name: t.services
                Accessible.onPressAction: root.openServices()
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        root.openServices()
                }
                FocusRing {
                    objectName: "drawerServicesFocusRing"
                    anchors.margins: 0
                    shown: parent.activeFocus
                }
                Row {
                    id: servicesRow
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    SvgIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "dashboard_customize"
                        width: 24
                        height: 24
                        color: Theme.iconColors.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: t.services
                        font: Theme.type.bodyMedium
                        color: Theme.scheme.onSurface
                    }
                }
                MouseArea {
                    id: servicesArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.openServices()
                }
            }
        }
    }

    function openServices() {
        close()
        servicesRequested()
    }
}
