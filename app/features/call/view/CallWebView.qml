import QtQuick
import Tavrel

// One meeting page with the user's name filled in. Only the meeting origins
// load here, and only they get the camera and the microphone; other links
// leave through `externalLinkRequested`. A new meeting URL makes a new page,
// nothing else reloads it.
Item {
    id: root
    objectName: "callWebView"
    property string meetUrl
    // The signed-in user's full name when the view was made; empty without a user.
    property string displayName: policy.profileName
    readonly property alias policy: policy
    // The running page, once made.
    readonly property var page: pages.count > 0 && pages.itemAt(0) ? pages.itemAt(0).item : null
    signal externalLinkRequested(url url)

    CallWebPolicy {
        id: policy
        meetUrl: root.meetUrl
        displayName: root.displayName
    }

    Column {
        objectName: "callNotAllowed"
        visible: root.meetUrl !== "" && !policy.allowed
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 12
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: t.call.notAllowed
            font: Theme.type.bodyMedium
            color: Theme.scheme.onSurface
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            text: root.meetUrl
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.textColors.secondary
        }
        OutlinedButton {
            objectName: "callOpenInBrowser"
            anchors.horizontalCenter: parent.horizontalCenter
            text: t.call.openInBrowser
            iconName: "open_in_new"
            onClicked: root.externalLinkRequested(root.meetUrl)
        }
    }

    // Keyed by the meeting URL: the model changes only with it. The web engine
    // loads with the first allowed meeting.
    // A string: the same meeting again changes nothing.
    readonly property string pageKey: policy.allowed ? root.meetUrl : ""
    Repeater {
        id: pages
        model: root.pageKey !== "" ? [root.pageKey] : []
        delegate: Loader {
            width: root.width
            height: root.height
            source: "CallWebEngine.qml"
            onLoaded: {
                item.policy = policy
                item.externalLinkRequested.connect(url => root.externalLinkRequested(url))
                item.url = policy.address
            }
        }
    }
}
