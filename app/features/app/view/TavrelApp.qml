import QtQuick
import QtQuick.Controls
import Tavrel.Navigation
import Tavrel

// Root of the view tree: the router's root stack in the theme's colours under
// the window strip, the snack-bar host, and a secondary-button long press
// anywhere that opens the log console. The theme follows the theme holder;
// Theme fades each change over 200 ms.
Rectangle {
    id: root
    objectName: "tavrelApp"
    property string title: "Tavrel"
    implicitWidth: 1280
    implicitHeight: 720
    color: Theme.style.scaffoldBackground

    // The theme holder is read once at start, so the stored mode and palette show at once.
    readonly property QtObject themeCubit: Holders.themeCubit

    onWidthChanged: Router.setWindowWidth(width)
    Component.onCompleted: Router.setWindowWidth(width)

    // Pages start below the window strip; the splash and the shell reach up
    // under it themselves.
    readonly property int windowStripHeight: 40
    Rectangle {
        objectName: "windowStripBand"
        anchors.left: parent.left
        anchors.right: parent.right
        height: root.windowStripHeight
        readonly property var page: rootStack.currentItem
        // A page whose bar differs from its body gives the bar's colour.
        color: page && page.stripColor !== undefined ? page.stripColor
               : page && page.color !== undefined ? page.color : Theme.scheme.surface
    }

    RouteStack {
        id: rootStack
        objectName: "rootStack"
        anchors.fill: parent
        anchors.topMargin: root.windowStripHeight
    }

    // Move, maximise, minimise and close over every page.
    DesktopAppBar {
        z: 5
    }

    SecondaryLongPress {
        objectName: "logConsoleLongPress"
        // The press may have opened a menu (a chat row's, a message's): it would
        // stay over the console and take its next press, so it closes first.
        onLongPressed: {
            const open = root.Window.contentItem.children
            for (let i = 0; i < open.length; ++i) {
                if (open[i].isMenu === true)
                    open[i].close()
            }
            Router.pushNamed("/log-console")
        }
    }

    // What a screen reader should say away from the focus (a new message, an
    // error): a notification item that appears with each text for a while.
    Item {
        id: announcer
        objectName: "announcer"
        width: 1
        height: 1
        visible: false
        Accessible.role: Accessible.Notification
        Accessible.name: Accessibility.announcement
        Connections {
            target: Accessibility
            function onAnnounced() {
                announcer.visible = false
                announcer.visible = true
                announcerTimer.restart()
            }
        }
        Timer {
            id: announcerTimer
            interval: 6000
            onTriggered: announcer.visible = false
        }
    }

    // Snack bars show above every screen.
    SnackBarHost {
        id: snackBarHost
        objectName: "snackBarHost"
        anchors.fill: parent
        z: 10
    }
}
