import QtQuick
import QtQuick.Controls.Basic
import Tavrel

// The page of "/paste-base-url": an app bar over the link form, centred and scrollable.
// A focus scope: the stack's focus on the page reaches the link field inside.
FocusScope {
    property string screenName: "PasteBaseUrl"
    id: page
    objectName: "pasteBaseUrlPage"
    readonly property color stripColor: bar.color
    property QtObject auth
    signal navigateRequested(string route)

    AppBar {
        id: bar
        squareTop: true
        anchors.left: parent.left
        anchors.right: parent.right
        title: t.auth.addOrganization
    }
    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, view.implicitHeight + 32)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        PasteBaseUrlView {
            id: view
            width: flick.width
            y: Math.max(16, (flick.height - implicitHeight) / 2)
            auth: page.auth
            onNavigateRequested: route => page.navigateRequested(route)
        }
    }
}
