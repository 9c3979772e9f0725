import QtQuick
import QtQuick.Templates as T
import Tavrel

// The two chat-sorting flags; the screen's copy changes only after "Save".
AppDialog {
    id: dialog
    objectName: "chatSortingDialog"
    property ProfileViewState viewState
    property bool personalFirst: viewState ? viewState.prioritizePersonalUnread : false
    property bool unmutedFirst: viewState ? viewState.prioritizeUnmutedUnreadChannels : false
    property bool saving: false

    readonly property Item overlay: T.Overlay.overlay
    width: overlay ? Math.min(480, overlay.width - 32) : 480
    title: t.profileView.chatSortingDialog.title
    // The keys start on the first flag.
    firstFocus: boxes.count > 0 ? boxes.itemAt(0) : null

    function save() {
        if (saving)
            return
        saving = true
        viewState.saveChatSorting(personalFirst, unmutedFirst).then(function (stored) {
            dialog.saving = false
            if (!stored)
                return
            dialog.viewState.reloadSortingFlags()
            dialog.close()
        })
    }

    Column {
        width: dialog.availableWidth
        spacing: 4
        Repeater {
            id: boxes
            model: [
                {name: "personalFirstBox", text: t.profileView.chatSortingDialog.personalFirst, personal: true},
                {name: "unmutedFirstBox", text: t.profileView.chatSortingDialog.unmutedFirst, personal: false}
            ]
            T.CheckBox {
                id: box
                required property var modelData
                objectName: modelData.name
                width: parent.width
                checked: modelData.personal ? dialog.personalFirst : dialog.unmutedFirst
                onToggled: {
                    if (modelData.personal) dialog.personalFirst = checked
                    else dialog.unmutedFirst = checked
                }
                hoverEnabled: true
                implicitHeight: Math.max(40, label.implicitHeight + 16)
                Accessible.name: modelData.text
                // Enter and Return tick it too, as Space does.
                Keys.onReturnPressed: event => { if (!event.isAutoRepeat) { box.toggle(); box.toggled() } }
                Keys.onEnterPressed: event => { if (!event.isAutoRepeat) { box.toggle(); box.toggled() } }
                FocusRing {
                    objectName: "sortingBoxFocusRing"
                    anchors.margins: 0
                    shown: box.visualFocus
                }
                indicator: Rectangle {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 3
                    color: box.checked ? Theme.scheme.primary : "transparent"
                    border.width: box.checked ? 0 : 2
                    border.color: Theme.scheme.onSurfaceVariant
                    SvgIcon {
                        visible: box.checked
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        name: "check"
                        color: Theme.scheme.onPrimary
                    }
                }
                contentItem: Text {
                    id: label
                    leftPadding: 40
                    text: box.modelData.text
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium
                    color: Theme.scheme.onSurface
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    actions: [
        TextButton {
            objectName: "chatSortingCancel"
            text: t.profileView.chatSortingDialog.cancel
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "chatSortingSave"
            text: t.profileView.chatSortingDialog.save
            pending: dialog.saving
            onClicked: dialog.save()
        }
    ]
}
