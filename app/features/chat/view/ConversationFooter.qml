import QtQuick
import Tavrel

// The foot of a conversation: a 200 ms cross-fade between the select footer
// (select mode) and the drop area with the composer. Dropped files go to the
// view state, which uploads images and other files apart.
Item {
    id: root
    objectName: "conversationFooter"
    property ConversationViewState viewState: null
    property ChatWidgetMixin mixin: null
    // A whole channel has no composer: the banner takes its place.
    property bool showBanner: false
    readonly property bool selectMode: viewState ? viewState.isSelectMode : false
    readonly property alias composer: composer

    implicitHeight: selectMode ? selectFooter.implicitHeight : dropArea.implicitHeight

    MessagesSelectFooter {
        id: selectFooter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        count: root.viewState ? root.viewState.selectedCount : 0
        opacity: root.selectMode ? 1 : 0
        visible: opacity > 0
        enabled: root.selectMode
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        onForward: ForwardMessageMixin.forward(root)
        onReply: if (root.mixin) root.mixin.replyMessages(root.viewState.selectedMessageIds())
        onDeleteMessages: root.viewState.deleteSelected(root)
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
            if (root.mixin && !root.mixin.isDropOver)
                root.mixin.isDropOver = true
            drag.accept(Qt.LinkAction)
        }
        onExited: if (root.mixin && root.mixin.isDropOver) root.mixin.isDropOver = false
        onDropped: drop => {
            if (root.mixin)
                root.mixin.isDropOver = false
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

        ConversationComposer {
            id: composer
            visible: !root.showBanner
            enabled: visible
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            mixin: root.mixin
            mentionPopup.x: 50
        }
    }

    Connections {
        target: composer.input
        function onPickFile() { root.viewState.pickFiles(root) }
        function onPickImage() { root.viewState.pickImages(root) }
    }
    Connections {
        target: root.viewState
        function onComposerFocusRequested() { if (root.mixin) root.mixin.focusOnInit() }
    }
}
