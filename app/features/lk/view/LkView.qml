import QtQuick
import Tavrel

// The personal-account service in a web view, with a refresh button; meeting
// links of the organization open as calls of the application.
Rectangle {
    id: root
    objectName: "lkView"
    readonly property alias model: lkModel
    readonly property Item webView: webLoader.item
    color: Theme.style.scaffoldBackground

    LkViewModel {
        id: lkModel
        wide: !ScreenSize.isNarrow(Window.window ? Window.window.width : root.width)
        onReloadRequested: function (url) {
            if (webLoader.item)
                webLoader.item.url = url
        }
    }

    Item {
        id: bar
        width: parent.width
        height: 48
        IconButton {
            objectName: "lkRefresh"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "refresh"
            iconColor: Theme.scheme.onSurface
            toolTip: t.lk.refresh
            onClicked: lkModel.refresh(webLoader.item !== null)
        }
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        AppProgressIndicator {
            objectName: "lkProgress"
            visible: lkModel.status === "loading"
            anchors.centerIn: parent
        }
        Column {
            objectName: "lkError"
            visible: lkModel.status === "error"
            anchors.centerIn: parent
            spacing: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: t.error
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.scheme.onSurface
            }
            OutlinedButton {
                objectName: "lkTryAgain"
                anchors.horizontalCenter: parent.horizontalCenter
                text: t.lk.tryAgain
                onClicked: lkModel.retry()
            }
        }
        // The web engine is loaded only once an address is known.
        Loader {
            id: webLoader
            objectName: "lkWebLoader"
            anchors.fill: parent
            visible: lkModel.status === "loaded"
            active: lkModel.status === "loaded" || item !== null
            source: "LkWebEngine.qml"
            onLoaded: {
                item.model = lkModel
                item.url = lkModel.url
            }
        }
    }
}
