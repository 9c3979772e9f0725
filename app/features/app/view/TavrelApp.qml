import QtQuick
import QtQuick.Controls
import Tavrel.Navigation
import Tavrel

// Root of the view tree: the router's root stack in the theme's colours, and
// a secondary-button long press anywhere that opens the log console.
Rectangle {
    id: root
    objectName: "tavrelApp"
    property string title: "Tavrel"
    implicitWidth: 1280
    implicitHeight: 720
    color: Theme.style.scaffoldBackground

    onWidthChanged: Router.setWindowWidth(width)
    Component.onCompleted: Router.setWindowWidth(width)

    RouteStack {
        id: rootStack
        objectName: "rootStack"
        anchors.fill: parent
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onLongPressed: Router.pushNamed("/log-console")
    }

    // Snack bars show above every screen.
    Item {
        id: snackBarHost
        objectName: "snackBarHost"
        anchors.fill: parent
        z: 10
    }
}
