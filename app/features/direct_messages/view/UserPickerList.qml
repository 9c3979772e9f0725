import QtQuick
import QtQuick.Layouts
import Tavrel

// The people list of a create dialog in a bordered box: a spinner while the
// people load, the error with a retry when they could not be loaded, "No users
// found" when nobody matches, else one row per person (with a check box when
// the picker ticks several).
Rectangle {
    id: root
    required property UserPickerState picker
    property string emptyText: ""
    property string retryText: ""
    property string objectPrefix: "picker"
    // A person of a single-choice list was chosen.
    signal chosen(var userId)

    radius: 5
    color: "transparent"
    border.width: 1
    border.color: Theme.style.divider
    clip: true

    AppProgressIndicator {
        objectName: root.objectPrefix + "Pending"
        anchors.centerIn: parent
        visible: root.picker.isPending
    }
    Column {
        objectName: root.objectPrefix + "Error"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 8
        visible: !root.picker.isPending && root.picker.hasError
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.picker.errorText
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.scheme.error
        }
        TextButton {
            objectName: root.objectPrefix + "Retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.retryText
            onClicked: root.picker.retry()
        }
    }
    Text {
        objectName: root.objectPrefix + "Empty"
        anchors.centerIn: parent
        visible: !root.picker.isPending && !root.picker.hasError && list.count === 0
        text: root.emptyText
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.textColors.secondary
    }
    ListView {
        id: list
        objectName: root.objectPrefix + "List"
        anchors.fill: parent
        anchors.margins: 4
        visible: !root.picker.isPending
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        keyNavigationEnabled: true
        model: root.picker.users
        Accessible.role: Accessible.List
        Accessible.name: t.accessibility.people
        Keys.onSpacePressed: activate()
        Keys.onReturnPressed: activate()
        function activate() {
            if (currentIndex < 0) return
            const id = model.userIdAt(currentIndex)
            if (root.picker.multiSelect) root.picker.toggle(id)
            else root.chosen(id)
        }
        delegate: PickerUserRow {
            required property var model
            objectName: root.objectPrefix + "Row_" + model.userId
            width: list.width
            focusPolicy: Qt.NoFocus
            checkable: root.picker.multiSelect
            fullName: model.fullName
            email: model.email
            avatarUrl: model.avatarUrl
            ticked: model.checked
            current: ListView.isCurrentItem && list.activeFocus
            onPicked: {
                if (root.picker.multiSelect) root.picker.toggle(model.userId)
                else root.chosen(model.userId)
            }
            onCheckChanged: (value) => root.picker.setChecked(model.userId, value)
        }
    }
}
