import QtQuick
import QtQuick.Layouts
import Tavrel

// One row of pin ordering: avatar, title, for channels the last sender, the
// last message as one line, and the handle that starts the drag.
Rectangle {
    id: root
    property int index: 0
    property string title: ""
    property string avatarUrl: ""
    property color chatColor: "transparent"
    property bool isChannel: false
    property string lastSender: ""
    property string preview: ""
    // The handle, for the list's drag.
    readonly property alias handle: handle

    implicitHeight: Math.max(65, column.implicitHeight + 16)
    radius: 8
    color: Theme.cardColors.background

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 12

        UserAvatar {
            Layout.alignment: Qt.AlignVCenter
            size: 30
            avatarUrl: root.avatarUrl
            backgroundColor: root.chatColor.a > 0 ? root.chatColor : Theme.scheme.primaryContainer
            fallbackIcon: "person"
            fallbackIconColor: root.chatColor.a > 0 ? "white" : Theme.scheme.onPrimaryContainer
        }
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "reorderTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.titleSmall
                color: Theme.textColors.primary
            }
            Text {
                Layout.fillWidth: true
                visible: root.isChannel && root.lastSender !== ""
                text: root.lastSender
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodySmall
                color: Theme.style.primaryText
            }
            MessagePreview {
                Layout.fillWidth: true
                html: root.preview
                opensLinks: true
            }
        }
        Item {
            id: handle
            objectName: "dragHandle"
            Layout.preferredWidth: 40
            Layout.fillHeight: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: t.folders.dragToReorder + ": " + root.title
            SvgIcon {
                anchors.centerIn: parent
                width: 24
                height: 24
                name: "drag_handle"
                color: Theme.scheme.onSurfaceVariant
                opacity: 0.6
            }
            Rectangle {
                objectName: "dragHandleFocusRing"
                visible: handle.activeFocus
                anchors.centerIn: parent
                width: 36
                height: 36
                radius: 18
                color: "transparent"
                border.width: 2
                border.color: Theme.style.inputFocusedBorder
            }
        }
    }
}
