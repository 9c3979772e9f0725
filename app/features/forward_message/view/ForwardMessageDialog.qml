import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// Where forwarded messages go: a chat, or a topic of a channel, picked by folder
// tab and search. `dialogState` filters, unfolds and forwards; this draws it.
AppDialog {
    id: root
    objectName: "forwardMessageDialog"
    required property ForwardMessageDialogState dialogState
    readonly property bool wide: !ScreenSize.isNarrow(parent ? parent.width : 1280)
    signal answered(bool accepted)

    title: dialogState.selectedCount > 0 ? t.contextMenu.forwardCount(String(dialogState.selectedCount))
                                         : t.contextMenu.forward
    width: parent ? Math.min(400, parent.width - 32) : 400
    height: parent ? Math.min(660, parent.height - 32) : 660
    padding: 16
    topPadding: 12

    onAboutToShow: parent = T.Overlay.overlay
    onClosed: {
        dialogState.dismiss()
        answered(false)
    }

    Connections {
        target: root.dialogState
        function onCloseRequested() { root.close() }
        function onErrorOccurred(message) { SnackBars.showError(root.contentItem, message) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        FilledTextField {
            id: search
            objectName: "forwardSearch"
            Layout.fillWidth: true
            hint: t.search
            rightPadding: 44
            onTextChanged: root.dialogState.searchText = text
            SvgIcon {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                name: "search"
                color: Theme.iconColors.secondary
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            visible: root.dialogState.folderTitles.length > 0

            ListView {
                id: tabs
                objectName: "forwardFolderTabs"
                anchors.fill: parent
                orientation: ListView.Horizontal
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.dialogState.folderTitles
                delegate: T.AbstractButton {
                    id: tab
                    required property int index
                    required property string modelData
                    readonly property bool selected: index === root.dialogState.selectedTabIndex
                    objectName: "forwardFolderTab_" + index
                    height: tabs.height
                    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                    leftPadding: 16
                    rightPadding: 16
                    hoverEnabled: true
                    text: index === 0 ? t.folders.all : modelData
                    Accessible.role: Accessible.PageTab
                    Accessible.name: text
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) tab.clicked() }
                    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) tab.clicked() }
                    onActiveFocusChanged: if (activeFocus) tabs.positionViewAtIndex(index, ListView.Contain)
                    contentItem: Text {
                        text: tab.text
                        textFormat: Text.PlainText
                        font: Theme.type.titleSmall
                        color: tab.selected ? Theme.style.primaryText : Theme.textColors.secondary
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignHCenter
                    }
                    background: Rectangle {
                        color: tab.hovered ? Theme.cardColors.selectedBackground : "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: parent.width - 16
                            height: 3
                            radius: 1.5
                            visible: tab.selected
                            color: Theme.scheme.primary
                        }
                        // Inside the tab: the strip clips at its edges.
                        FocusRing {
                            objectName: "forwardFolderTabFocusRing"
                            anchors.margins: 2
                            radius: 6
                            shown: tab.visualFocus
                        }
                    }
                    ClickCursor {}
                    onClicked: root.dialogState.selectedTabIndex = index
                }
                // The wheel scrolls the strip sideways.
                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: (event) => {
                        const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
                        const extent = Math.max(0, tabs.contentWidth - tabs.width)
                        tabs.contentX = Math.max(0, Math.min(extent, tabs.contentX - delta / 2))
                    }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.style.divider
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: Theme.style.divider
            clip: true

            AppProgressIndicator {
                anchors.centerIn: parent
                visible: !root.dialogState.loaded
            }
            ListView {
                id: chatList
                objectName: "forwardChatList"
                anchors.fill: parent
                anchors.margins: 4
                visible: root.dialogState.loaded
                spacing: 4
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.dialogState.chats
                delegate: ForwardDialogChatItem {
                    width: chatList.width
                    dialogState: root.dialogState
                    wide: root.wide
                }
            }
        }
    }

    actions: [
        TextButton {
            objectName: "forwardCancel"
            text: t.groupChat.createDialog.cancel
            onClicked: root.close()
        }
    ]
}
