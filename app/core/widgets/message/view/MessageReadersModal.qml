import QtQuick
import QtQuick.Templates as T
import Tavrel

// Who has read a message. A failed load says so instead of waiting for ever.
T.Dialog {
    id: root
    objectName: "messageReadersModal"
    // A MessageReadersCubit, owned by whoever opened the dialog.
    property var cubit: null
    readonly property int readerCount: cubit && cubit.isSuccess ? cubit.readers.length : 0

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    // Tab stays in the dialog from the first key on; closed, it gives the keys back where they were.
    property Item focusBefore: null
    onAboutToShow: {
        focusBefore = parent && parent.Window.window ? parent.Window.window.activeFocusItem : null
        if (contentItem && contentItem.parent) Accessibility.trapFocus(contentItem.parent)
    }
    onClosed: {
        const target = focusBefore
        focusBefore = null
        Accessibility.giveFocusBack(parent ? parent.Window.window : null, target, contentItem.parent)
    }
    x: parent ? Math.max(16, (parent.width - width) / 2) : 0
    y: parent ? Math.max(16, (parent.height - height) / 2) : 0
    width: parent ? Math.min(460, parent.width - 32) : 460
    height: parent ? Math.min(460, parent.height - 32) : 460
    padding: 24

    background: Rectangle {
        radius: Theme.style.dialogRadius
        color: Theme.scheme.surfaceContainerHigh
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.style.divider
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }

    contentItem: Item {
        CircularProgress {
            objectName: "readersProgress"
            anchors.centerIn: parent
            width: 40
            height: 40
            visible: !root.cubit || (!root.cubit.isSuccess && !root.cubit.isError)
        }
        Text {
            objectName: "readersError"
            anchors.centerIn: parent
            width: parent.width
            visible: root.cubit !== null && root.cubit.isError
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: t.messageReaders.failed
            font: Theme.type.bodyMedium
            color: Theme.scheme.error
        }
        Column {
            anchors.fill: parent
            visible: root.cubit !== null && root.cubit.isSuccess
            spacing: 16
            Text {
                objectName: "readersTitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: t.messageReadersTitle(root.readerCount)
                textFormat: Text.PlainText
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
            }
            AppDivider { width: parent.width }
            ListView {
                id: readers
                objectName: "readersList"
                width: parent.width
                height: parent.height - y - cancel.height - 8
                clip: true
                spacing: 12
                model: root.cubit && root.cubit.isSuccess ? root.cubit.readers : []
                delegate: Row {
                    id: readerRow
                    required property var modelData
                    width: ListView.view.width
                    spacing: 12
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.fullName
                    UserAvatar {
                        size: 32
                        avatarUrl: readerRow.modelData.avatarUrl
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        width: parent.width - 44
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: readerRow.modelData.fullName
                            textFormat: Text.PlainText
                            font: Theme.type.bodyMedium
                            color: Theme.textColors.primary
                        }
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: readerRow.modelData.email
                            textFormat: Text.PlainText
                            font: Theme.type.labelSmall
                            color: Theme.textColors.secondary
                        }
                    }
                }
            }
            Item {
                width: parent.width
                height: cancel.height
                TextButton {
                    id: cancel
                    objectName: "readersCancel"
                    anchors.right: parent.right
                    text: t.messageReaders.cancel
                    onClicked: root.close()
                }
            }
        }
    }
}
