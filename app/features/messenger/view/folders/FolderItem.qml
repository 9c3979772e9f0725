import QtQuick
import QtQuick.Templates as T
import Tavrel

// One folder: an entry of the rail in wide windows (badge, icon, title) or a
// tab of the strip in narrow ones (title, badge). A right click opens the
// folder's menu, in narrow windows a long press too; actions that are not
// offered (`editable`, `deletable` false) are disabled.
T.AbstractButton {
    id: root
    property string title: ""
    property color folderColor: Theme.scheme.primary
    property int unreadCount: 0
    property bool isSelected: false
    property bool wide: true
    // The rail's icon and its tint; the tab shows none.
    property string iconName: ""
    property color iconColor: Theme.iconColors.primary
    property bool editable: true
    property bool deletable: true
    readonly property alias menuOpen: menu.opened
    readonly property Item overlayItem: T.Overlay.overlay
    signal editRequested()
    signal orderPinningRequested()
    signal deleteRequested()

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    implicitWidth: wide ? 60 : tabRow.implicitWidth
    implicitHeight: wide ? railColumn.implicitHeight : 24
    Accessible.role: wide ? Accessible.Button : Accessible.PageTab
    Accessible.name: title + (unreadCount > 0 ? ". " + t.accessibility.unread(unreadCount) : "")
    Accessible.selected: isSelected

    readonly property color titleColor: wide
        ? ((isSelected || hovered) ? folderColor : Theme.textColors.secondary)
        : (isSelected ? Theme.textColors.primary : Theme.textColors.secondary)

    function openMenu() {
        menu.open()
    }
    // A menu entry's action, with the keys back on the folder first: a dialog it opens returns them there.
    function choose(action) {
        root.forceActiveFocus(Qt.PopupFocusReason)
        menu.close()
        action()
    }

    contentItem: Item {
        Column {
            id: railColumn
            visible: root.wide
            width: parent.width
            spacing: 2
            UnreadBadge {
                objectName: "folderBadge"
                anchors.horizontalCenter: parent.horizontalCenter
                count: root.unreadCount
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 40
                radius: 12
                color: root.isSelected ? Qt.alpha(root.folderColor, 0.12)
                                       : root.hovered ? Theme.style.hoverOverlay : "transparent"
                SvgIcon {
                    objectName: "folderIcon"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    name: root.iconName
                    color: root.iconColor
                }
            }
            Text {
                objectName: "folderTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.labelSmall
                color: root.titleColor
                AppToolTip {
                    visible: root.wide && root.hovered && !menu.opened && parent.truncated
                    text: root.title
                }
            }
        }
        Row {
            id: tabRow
            visible: !root.wide
            height: parent.height
            spacing: 4
            Text {
                objectName: "folderTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                font: Theme.type.labelLarge
                color: root.titleColor
            }
            UnreadBadge {
                objectName: "folderBadge"
                anchors.verticalCenter: parent.verticalCenter
                count: root.unreadCount
            }
        }
        Rectangle {
            visible: !root.wide && root.isSelected
            anchors.bottom: parent.bottom
            width: parent.width
            height: 2
            color: root.folderColor
        }
        FocusRing {
            objectName: "folderFocusRing"
            shown: root.visualFocus
            // Inside the entry where its list clips: the rail at its sides, the strip above and below.
            anchors.margins: 0
            anchors.leftMargin: root.wide ? 0 : -4
            anchors.rightMargin: root.wide ? 0 : -4
            radius: 6
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.openMenu()
    }
    TapHandler {
        enabled: !root.wide
        acceptedButtons: Qt.LeftButton
        onLongPressed: root.openMenu()
    }
    // Enter and Return choose the folder as Space does; the menu key and Shift+F10 open its menu.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat) root.clicked()
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            root.openMenu()
        }
    }

    T.Popup {
        id: menu
        objectName: "folderMenu"
        width: 220
        // A bare popup has no implicit size; without it the background has no height.
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        padding: 8
        // Below the entry when it fits in the window, else above it.
        property real spaceBelow: 0
        property real spaceRight: 0
        onAboutToShow: {
            takeKeys()
            const overlay = root.overlayItem
            if (!overlay) return
            const corner = root.mapToItem(overlay, 0, 0)
            spaceBelow = overlay.height - corner.y - root.height
            spaceRight = overlay.width - corner.x
        }
        x: Math.min(0, spaceRight - width - 8)
        y: spaceBelow >= implicitHeight + 8 ? root.height + 4 : -implicitHeight - 4
        modal: false
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        // The keys go to the first entry that can be chosen as the menu starts to show,
        // stay among the entries, and go back to the folder when the menu closes.
        property Item focusBefore: null
        function takeKeys() {
            focusBefore = root
            Accessibility.trapFocus(entries)
            // Ringed as by Tab: the menu was opened by keys or shows where they are.
            const first = root.editable ? editEntry : pinEntry
            first.button.forceActiveFocus(Qt.TabFocusReason)
        }
        onClosed: {
            // The popup would give the keys back to this entry on the next opening, without its ring.
            entries.focus = true
            const target = focusBefore
            focusBefore = null
            Accessibility.giveFocusBack(root.Window.window, target, entries)
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.InOutQuad }
            NumberAnimation { property: "scale"; from: 0.95; to: 1; duration: 150; easing.type: Easing.InOutQuad }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InOutQuad }
        }

        background: Rectangle {
            radius: Theme.style.dropDownMenuRadius
            color: Theme.scheme.surfaceContainer
            border.width: 1
            border.color: Theme.style.dropDownBorder
        }
        contentItem: Column {
            id: entries
            spacing: 4
            Keys.onUpPressed: Accessibility.focusNextInside(entries, false)
            Keys.onDownPressed: Accessibility.focusNextInside(entries, true)
            Accessible.role: Accessible.PopupMenu
            Accessible.name: t.folders.folderMenu
            TextButton {
                id: editEntry
                objectName: "editFolderButton"
                width: parent.width
                text: t.folders.editFolder
                enabled: root.editable
                onClicked: root.choose(() => root.editRequested())
            }
            TextButton {
                id: pinEntry
                objectName: "orderPinningButton"
                width: parent.width
                text: t.folders.orderPinning
                onClicked: root.choose(() => root.orderPinningRequested())
            }
            TextButton {
                objectName: "deleteFolderButton"
                width: parent.width
                text: t.folders.deleteFolder
                foreground: Theme.scheme.error
                enabled: root.deletable
                onClicked: root.choose(() => root.deleteRequested())
            }
        }
    }
}
