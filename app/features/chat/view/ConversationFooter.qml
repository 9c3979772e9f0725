import QtQuick
import Tavrel

// The foot of a conversation: a 200 ms cross-fade between the select footer
// (select mode) and the drop area with the composer. Dropped files go to the
// view state, which uploads images and other files apart.
Item {
    id: root
    objectName: "conversationFooter"
    property ConversationViewState viewState: null
    property QtObject cubit: null
    property ChatTextEditingController controller: null
    property bool narrow: false
    property real windowWidth: 0
    // A whole channel has no composer: the banner takes its place.
    property bool showBanner: false
    readonly property bool selectMode: viewState ? viewState.isSelectMode : false
    readonly property alias composer: composer
    readonly property alias dropArea: dropArea
    property bool isDropOver: false

    signal send()

    implicitHeight: selectMode ? selectFooter.implicitHeight : dropArea.implicitHeight

    // TODO: MessagesSelectFooter (forward, reply, delete) once it exists; delete
    // goes to viewState.deleteSelected.
    Item {
        id: selectFooter
        objectName: "selectFooterSlot"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        implicitHeight: 64
        height: implicitHeight
        opacity: root.selectMode ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
    }

    DropArea {
        id: dropArea
        objectName: "conversationDropArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        implicitHeight: root.showBanner ? banner.implicitHeight : composer.implicitHeight
        height: implicitHeight
        opacity: root.selectMode ? 0 : 1
        visible: opacity > 0
        enabled: !root.selectMode
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InQuad } }

        onEntered: drag => {
            if (!root.isDropOver)
                root.isDropOver = true
            drag.accept(Qt.LinkAction)
        }
        onExited: if (root.isDropOver) root.isDropOver = false
        onDropped: drop => {
            root.isDropOver = false
            if (root.viewState && drop.hasUrls)
                root.viewState.drop(root, drop.urls)
            drop.accept(Qt.LinkAction)
        }

        InputBanner {
            id: banner
            visible: root.showBanner
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }

        MessageInput {
            id: composer
            objectName: "composer"
            visible: !root.showBanner
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            windowWidth: root.windowWidth
            controller: root.controller
            uploads: root.cubit ? root.cubit.uploads : null
            isDropOver: root.isDropOver
            forwardCount: root.viewState ? root.viewState.forwardCount : 0
            emojiKeyboard: Holders.emojiKeyboardCubit
            mentionPopupShown: root.cubit ? root.cubit.showMentionPopup : false
            // TODO: the composer behaviour's send rules (running uploads, forwarded messages).
            canSend: root.controller !== null && (root.controller.text.trim() !== "" || forwardCount > 0)
            onSend: root.send()
            onPickFile: root.viewState.pickFiles(root)
            onPickImage: root.viewState.pickImages(root)
            onCancelUpload: localId => root.cubit.cancelUpload(localId)
            onRemoveUploadedFile: localId => root.cubit.removeUpload(localId)
            onClearForwardMessages: {
                var select = root.viewState ? root.viewState.selectCubit : null
                if (select)
                    select.clearForwardMessages()
            }
        }
    }

    Connections {
        target: root.viewState
        function onComposerFocusRequested() { composer.field.forceActiveFocus() }
    }
}
