import QtQuick
import Tavrel

// The wide layout's top bar: the title line under the window strip, then the
// organizations, the branch tabs and the profile chip.
Column {
    id: root
    objectName: "scaffoldDesktopAppBar"
    property int currentIndex: 1
    // OrganizationListModel, ProfileChipModel and InfoPanelCubit.
    property var organizations
    property var profile
    property var infoPanel
    signal branchTapped(int index)
    // The add tile; the caller opens the dialog and adds what it returns.
    signal addOrganizationRequested()

    // Names the shown section.
    readonly property string title: currentIndex >= 0 && currentIndex < branchModels.length
                                    ? branchModels[currentIndex].title : t.messenger

    readonly property var branchModels: [
        { icon: "home", title: t.myActivity },
        { icon: "chat_bubble", title: t.chats },
        { icon: "calendar_month", title: t.calendar },
        { icon: "mail", title: t.email }
    ]

    Rectangle {
        width: root.width
        height: 40
        color: Theme.scheme.surface
        Text {
            objectName: "titleLine"
            anchors.centerIn: parent
            text: root.title
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.scheme.onSurface
        }
    }

    Rectangle {
        width: root.width
        height: 64
        color: Theme.scheme.surface

        Item {
            id: bar
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 8
            readonly property real sideWidth: Math.max(0, (width - tabs.width - 32) / 2)

            // The organization tiles scroll sideways when they do not fit;
            // the add tile stays visible after them. Both clip with 4 px of
            // room around the tiles, where their focus rings are drawn.
            Item {
                id: organizationsRow
                objectName: "organizationsRow"
                x: -4
                width: bar.sideWidth + 4
                height: 48
                anchors.verticalCenter: parent.verticalCenter
                clip: true

                Flickable {
                    id: organizationsScroll
                    objectName: "organizationsScroll"
                    width: Math.min(contentWidth, Math.max(0, organizationsRow.width - addTile.width - 12))
                    height: 48
                    contentWidth: tiles.width + 8
                    contentHeight: 48
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentWidth > width
                    onInteractiveChanged: if (!interactive) contentX = 0
                    clip: true

                    Row {
                        id: tiles
                        x: 4
                        y: 4
                        height: 40
                        spacing: 16
                        Repeater {
                            model: root.organizations
                            delegate: OrganizationItem {
                                required property var model
                                objectName: "organizationItem_" + model.organizationId
                                name: model.name
                                imageUrl: model.imageUrl
                                unreadCount: model.unreadCount
                                isSelected: model.isSelected
                                connectionState: model.connectionState
                                connectionError: model.connectionError
                                onSelectRequested: root.organizations.select(model.organizationId)
                                onRemoveRequested: {
                                    popup.close()
                                    root.organizations.remove(model.organizationId)
                                }
                            }
                        }
                    }
                    // A mouse wheel moves the tiles sideways.
                    MouseArea {
                        width: organizationsScroll.contentWidth
                        height: 40
                        acceptedButtons: Qt.NoButton
                        onWheel: wheel => {
                            const delta = wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y
                            const most = Math.max(0, organizationsScroll.contentWidth - organizationsScroll.width)
                            organizationsScroll.contentX = Math.max(0, Math.min(most, organizationsScroll.contentX - delta / 2))
                        }
                    }
                }
                AddTile {
                    id: addTile
                    objectName: "addOrganizationTile"
                    x: organizationsScroll.width + (tiles.width > 0 ? 12 : -4)
                    y: 4
                    onTapped: root.addOrganizationRequested()
                }
            }

            Row {
                id: tabs
                objectName: "branchTabs"
                x: bar.sideWidth + 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Repeater {
                    model: root.branchModels.length
                    delegate: Loader {
                        required property int index
                        // The my-activity branch has no tab here.
                        sourceComponent: index === 0 ? emptyTab : tab
                        Component { id: emptyTab; Item { width: 0; height: 64 } }
                        Component {
                            id: tab
                            BranchItem {
                                objectName: "branchItem_" + index
                                isSelected: index === root.currentIndex
                                icon: root.branchModels[index].icon
                                title: root.branchModels[index].title
                                onTapped: {
                                    root.branchTapped(index)
                                }
                            }
                        }
                    }
                }
            }

            ProfileChip {
                objectName: "profileChip"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, bar.sideWidth)
                profile: root.profile
                onTapped: if (root.infoPanel) root.infoPanel.toggleProfilePanel()
            }
        }
    }
}
