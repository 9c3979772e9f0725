import QtQuick
import QtQuick.Controls
import Tavrel

// The side drawer: the organizations, "Add organization" and "Services".
// It opens only on request, never by an edge swipe.
Drawer {
    id: root
    objectName: "appMobileDrawer"
    property var organizations
    property bool narrow: false
    signal addOrganizationRequested()
    // The caller opens the service catalogue after the drawer has closed.
    signal servicesRequested()

    interactive: false
    edge: Qt.LeftEdge
    width: Math.min(320, parent ? parent.width * 0.85 : 320)
    height: parent ? parent.height : 0
    background: Rectangle { color: Theme.scheme.surface }

    // A switch started here closes the drawer when it is over, if the user
    // has not closed it meanwhile.
    Connections {
        target: root.organizations
        ignoreUnknownSignals: true
        function onOrganizationSwitched() { if (root.opened) root.close() }
    }

    contentItem: Flickable {
        contentHeight: column.implicitHeight + 36
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 12
            y: 18
            width: parent.width - 24
            spacing: 0

            Text {
                text: t.organizations.title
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
                background: Rectangle {
                    radius: 8
                    color: Theme.style.outlinedBackground
                    border.width: 1
                    border.color: Theme.style.outlinedBorder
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
