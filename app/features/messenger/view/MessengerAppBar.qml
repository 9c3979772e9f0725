import QtQuick
import QtQuick.Layouts
import Tavrel
import "folders"

// The head of the chat-list pane: the title with the connection state, the
// search row, the create-chat button, the pin-order check and, on narrow
// windows, the menu/back button and the folder tabs. It holds no state: every
// value comes from the screen, every press goes back to it.
Rectangle {
    id: root
    objectName: "messengerAppBar"

    property bool isWide: true
    property real searchBarValue: 1
    property var folders: []
    property int selectedFolderIndex: 0
    property bool isPinOrdering: false
    property bool isSavingPinOrder: false
    property bool isSearchVisible: true
    property bool isTopicsOpen: false
    property real topicsDismissProgress: 0
    property string searchQuery: ""
    // From the screen's holder: the title's kind and text, the small spinner, the leading icon.
    property string titleKind: "chatsAndChannels"
    property string titleText: ""
    property bool showSpinner: false
    property bool leadingIsBack: false
    property real leadingTurn: 0
    // The search field, so that the screen can clear it and hand focus on.
    readonly property alias searchField: searchField
    readonly property alias folderTabs: tabSlot

    signal selectFolder(int index)
    signal createFolder()
    signal editFolder(var folder)
    signal orderPinning(int index)
    signal deleteFolder(var folder)
    signal savePinOrder()
    signal closeTopics()
    signal openDrawer()
    signal clearSearch()
    signal searchChanged(string text)
    // A global (scene) position of the pointer.
    signal createChat(point position)

    readonly property string title: {
        switch (titleKind) {
        case "connecting": return t.messengerView.connecting
        case "waitingForNetwork": return t.organizations.connection.waitingForNetwork
        case "folder": return titleText
        case "chatsAndChannels": return t.messengerView.chatsAndChannels
        case "chat": return titleText
        }
        return t.messenger
    }

    color: isWide ? Theme.scheme.surface : Theme.scheme.background
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        // Top row.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: root.isWide ? 8 : 0
            Layout.rightMargin: root.isWide ? 8 : 0
            Layout.topMargin: root.isWide ? 20 : 0
            Layout.bottomMargin: root.isWide ? 8 : 0
            Layout.preferredHeight: root.isWide ? -1 : 56
            spacing: 0

            TapEffectIcon {
                id: leading
                objectName: "leadingButton"
                visible: !root.isWide
                // At the window's edge: the ring goes inside, round the icon.
                focusRingMargins: 4
                implicitWidth: 56
                implicitHeight: 56
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                accessibleName: root.leadingIsBack ? t.messengerView.closeTopics : t.messengerView.openMenu
                // Follows the swipe while the sheet is open; turns back when it closes.
                rotation: 360 * root.leadingTurn
                Behavior on rotation {
                    enabled: !root.isTopicsOpen
                    NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
                }
                onTapped: root.isTopicsOpen ? root.closeTopics() : root.openDrawer()

                SvgIcon {
                    objectName: "back_icon"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    name: "arrow_left"
                    color: Theme.scheme.primary
                    opacity: root.leadingIsBack ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 120; easing.type: root.leadingIsBack ? Easing.OutQuad : Easing.InQuad } }
                }
                SvgIcon {
                    objectName: "menu_icon"
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    name: "menu"
                    color: Theme.scheme.primary
                    opacity: root.leadingIsBack ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 120; easing.type: root.leadingIsBack ? Easing.InQuad : Easing.OutQuad } }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: root.isWide ? 8 : 16
                Layout.rightMargin: 8
                Layout.alignment: Qt.AlignVCenter
                spacing: 4
                Text {
                    id: titleLabel
                    objectName: "messengerTitle"
                    Layout.fillWidth: true
                    // Whole pixels: the layout rounds a fractional width down, which elides the text.
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: root.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: Theme.type.labelLarge.weight
                    color: Theme.scheme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Item {
                    id: spinner
                    objectName: "titleSpinner"
                    visible: root.showSpinner
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    CircularProgress {
                        anchors.fill: parent
                        strokeWidth: 2
                    }
                }
                Item { Layout.fillWidth: true }
            }

            // Actions.
            RowLayout {
                spacing: 0
                visible: !root.isWide || root.isPinOrdering

                TapEffectIcon {
                    id: createChatNarrow
                    objectName: "createChatNarrow"
                    visible: !root.isWide
                    focusRingMargins: 4
                    implicitWidth: 56
                    implicitHeight: 56
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    accessibleName: t.messengerView.createChat
                    onTapDown: position => root.createChat(createChatNarrow.mapToItem(null, position.x, position.y))
                    SvgIcon {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        name: "edit_square"
                        color: Theme.iconColors.primary
                    }
                }
                Item {
                    visible: root.isPinOrdering
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    Layout.leftMargin: root.isWide ? 4 : 0
                    Layout.rightMargin: root.isWide ? 4 : 0
                    CircularProgress {
                        objectName: "savePinOrderProgress"
                        visible: root.isSavingPinOrder
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        strokeWidth: 2
                    }
                    IconButton {
                        objectName: "savePinOrder"
                        visible: !root.isSavingPinOrder
                        anchors.centerIn: parent
                        width: 56
                        height: 56
                        iconName: "check"
                        // Green in both themes.
                        iconColor: "#43A047"
                        toolTip: t.messengerView.savePinOrder
                        onClicked: root.savePinOrder()
                    }
                }
            }
        }

        // Search row: collapses with the animation and turns invisible at once when hidden.
        Item {
            id: searchRow
            objectName: "searchRow"
            Layout.fillWidth: true
            readonly property real natural: searchLine.implicitHeight + (root.isWide ? 4 + 12 : 8 + 20)
            Layout.preferredHeight: natural * Math.max(0, Math.min(1, root.searchBarValue))
            clip: true
            opacity: root.isSearchVisible ? Math.max(0, Math.min(1, root.searchBarValue)) : 0

            RowLayout {
                id: searchLine
                anchors.top: parent.top
                anchors.topMargin: root.isWide ? 4 : 8
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: root.isWide ? 8 : 12
                anchors.rightMargin: root.isWide ? 8 : 12
                spacing: 8

                FilledTextField {
                    id: searchField
                    objectName: "searchField"
                    Layout.fillWidth: true
                    implicitWidth: 100
                    implicitHeight: root.isWide ? 32 : 36
                    topPadding: 0
                    bottomPadding: 0
                    leftPadding: root.isWide ? 12 : 36
                    rightPadding: 32
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    hint: t.messengerView.find
                    // On the narrow bar's background the usual fill can vanish.
                    fillColor: root.isWide ? Theme.style.inputFill : Theme.scheme.surface
                    activeFocusOnTab: true
                    onTextEdited: root.searchChanged(text)

                    SvgIcon {
                        visible: !root.isWide
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: "search"
                        color: Theme.iconColors.secondary
                    }
                    TapEffectIcon {
                        objectName: "clearSearch"
                        visible: root.searchQuery !== ""
                        implicitWidth: 20
                        implicitHeight: 20
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        accessibleName: t.messengerView.clearSearch
                        // Pressed by keys, the button hides: the keys go back to the field.
                        onTapped: {
                            if (activeFocus) searchField.forceActiveFocus(Qt.TabFocusReason)
                            root.clearSearch()
                        }
                        SvgIcon {
                            anchors.fill: parent
                            name: "close"
                            color: Theme.iconColors.secondary
                        }
                    }
                    SvgIcon {
                        objectName: "searchIconEnd"
                        visible: root.searchQuery === "" && root.isWide
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: "search"
                        color: Theme.iconColors.secondary
                    }
                }

                TapEffectIcon {
                    id: createChatWide
                    objectName: "createChatWide"
                    visible: root.isWide
                    implicitWidth: 32
                    implicitHeight: 32
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    accessibleName: t.messengerView.createChat
                    onTapDown: position => root.createChat(createChatWide.mapToItem(null, position.x, position.y))
                    SvgIcon {
                        anchors.fill: parent
                        anchors.margins: 4
                        name: "new_window"
                        color: Theme.iconColors.primary
                    }
                }
            }
        }

        // Narrow only: the folder tabs, then the add button.
        Item {
            id: tabSlot
            objectName: "folderTabSlot"
            visible: !root.isWide
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            ListView {
                id: tabs
                objectName: "folderTabs"
                anchors.fill: parent
                orientation: ListView.Horizontal
                boundsBehavior: Flickable.DragAndOvershootBounds
                leftMargin: 12
                rightMargin: 12
                spacing: 32
                clip: true
                model: root.folders
                delegate: FolderItem {
                    required property int index
                    required property var model
                    objectName: "folderTab_" + index
                    wide: false
                    height: 24
                    title: index === 0 ? t.folders.all : (model.title ?? "")
                    folderColor: model.isAll ? Theme.scheme.primary : model.folderColor
                    unreadCount: model.unreadCount
                    isSelected: index === root.selectedFolderIndex
                    editable: !model.isAll
                    deletable: !model.isAll
                    onClicked: {
                        root.selectFolder(index)
                        if (root.isTopicsOpen) root.closeTopics()
                    }
                    onEditRequested: root.editFolder(model.uuid)
                    onOrderPinningRequested: root.orderPinning(index)
                    onDeleteRequested: root.deleteFolder(model.uuid)
                }
                footer: Item {
                    width: addFolderTab.width + 8
                    height: 24
                    IconButton {
                        id: addFolderTab
                        objectName: "addFolderTab"
                        // The strip clips at its height.
                        focusRingMargins: 0
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        iconName: "add"
                        iconSize: 14
                        iconColor: Theme.textColors.primary
                        toolTip: t.folders.newFolder
                        onClicked: root.createFolder()
                    }
                }
            }
            AppDivider {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
        }
    }
}
