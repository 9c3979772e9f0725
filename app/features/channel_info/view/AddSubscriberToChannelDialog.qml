import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavrel

// Picks users who are not yet members of a channel and adds them. `dialogState`
// filters, keeps the choice and adds; this draws it.
AppDialog {
    id: root
    objectName: "addSubscriberDialog"
    required property AddSubscriberToChannelDialogState dialogState
    signal answered(bool accepted)

    title: ""
    width: parent ? Math.min(430, parent.width - 32) : 430
    height: parent ? Math.min(620, parent.height - 32) : 620
    padding: 20
    topPadding: 20
    closePolicy: dialogState.isSubmitting ? T.Popup.NoAutoClose : (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)

    onAboutToShow: parent = T.Overlay.overlay
    firstFocus: search
    onClosed: {
        dialogState.dismiss()
        answered(false)
    }

    Connections {
        target: root.dialogState
        function onCloseRequested() { root.close() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: t.channel.addSubscribersDialog.title
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.textColors.primary
            elide: Text.ElideRight
        }

        T.TextField {
            id: search
            objectName: "addSubscriberSearch"
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.preferredHeight: 32
            leftPadding: 12
            rightPadding: 40
            verticalAlignment: TextInput.AlignVCenter
            font: Theme.type.bodyMedium
            color: Theme.scheme.onSurface
            selectionColor: Theme.style.inputFocusedBorder
            placeholderText: t.channel.addSubscribersDialog.find
            placeholderTextColor: Theme.style.inputHint
            activeFocusOnTab: true
            Accessible.name: t.channel.addSubscribersDialog.find
            onTextChanged: root.dialogState.searchText = text
            background: Rectangle {
                radius: Theme.style.inputRadius
                color: Theme.style.inputFill
                border.width: search.activeFocus ? Theme.style.inputFocusedBorderWidth : 0
                border.color: Theme.style.inputFocusedBorder
            }
            SvgIcon {
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                name: "search"
                color: Theme.iconColors.secondary
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 20
            radius: 5
            color: "transparent"
            border.width: 1
            border.color: Theme.style.divider
            clip: true

            ListView {
                id: list
                objectName: "addSubscriberList"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                keyNavigationEnabled: true
                model: root.dialogState.users
                Accessible.role: Accessible.List
                Accessible.name: t.channel.addSubscribersDialog.title
                Keys.onSpacePressed: if (currentIndex >= 0) root.dialogState.toggle(model.userIdAt(currentIndex))
                delegate: PickerUserRow {
                    required property var model
                    required property int index
                    objectName: "addSubscriberRow_" + model.userId
                    width: list.width
                    focusPolicy: Qt.NoFocus
                    fullName: model.fullName
                    email: model.email
                    avatarUrl: model.avatarUrl
                    ticked: model.checked
                    current: ListView.isCurrentItem && list.activeFocus
                    onPicked: root.dialogState.toggle(model.userId)
                    onCheckChanged: (value) => root.dialogState.setChecked(model.userId, value)
                }
            }
            Text {
                objectName: "addSubscriberEmpty"
                anchors.centerIn: parent
                visible: list.count === 0
                text: t.channel.addSubscribersDialog.noUsersFound
                font: Theme.type.bodyMedium
                color: Theme.textColors.secondary
            }
        }

        Text {
            objectName: "addSubscriberError"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: root.dialogState.errorText !== ""
            text: root.dialogState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.labelSmall
            color: Theme.scheme.error
        }

        Row {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 12
            spacing: 8
            ElevatedButton {
                id: addButton
                objectName: "addSubscriberAdd"
                text: t.channel.addSubscribersDialog.add(String(root.dialogState.selectedCount))
                enabled: root.dialogState.selectedCount > 0
                pending: root.dialogState.isSubmitting
                onClicked: root.dialogState.submit()
            }
            TextButton {
                id: cancelButton
                objectName: "addSubscriberCancel"
                text: t.channel.addSubscribersDialog.cancel
                enabled: !root.dialogState.isSubmitting
                onClicked: root.close()
            }
        }
    }
}
