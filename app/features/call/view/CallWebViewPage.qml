import QtQuick
import Tavrel
import Tavrel.Navigation

// The "/call" page of narrow windows: the app bar "Call" over the meeting.
// Leaving the page ends the meeting with it.
Rectangle {
    id: root
    property string screenName: "CallWebViewPage"
    objectName: "callWebViewPage"
    property string callUrl
    color: Theme.scheme.surface

    TavrelAppBar {
        id: bar
        width: parent.width
        canGoBack: Router.canPop
        onBackRequested: Router.pop()
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: t.call.title
            font: Theme.type.titleLarge
            color: Theme.scheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Loader {
        objectName: "callWebViewLoader"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: root.callUrl !== ""
        source: "CallWebView.qml"
        onLoaded: {
            item.meetUrl = Qt.binding(() => root.callUrl)
            item.externalLinkRequested.connect(url => Utils.launchUrlSafely(root, url))
        }
    }
}
