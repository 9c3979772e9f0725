import QtQuick
import Tavrel

// The start page: the product name grows and fades in, then after the delay
// the page tells where to go ("/paste-base-url" or "/messenger"). It fills the
// window, under the window strip too.
Rectangle {
    property string screenName: "Splash"
    id: root
    objectName: "splash"
    // OrganizationsCubit.
    property var organizations
    property int delay: 3000
    signal finished(string route)
    // The home follows: its screens may be built ahead, between frames.
    signal prepareRequested()
    property bool homeAhead: false

    color: Theme.scheme.surface

    Rectangle {
        id: page
        anchors.fill: parent
        anchors.topMargin: -40
        color: root.color
    }

    Text {
        id: name
        objectName: "splashName"
        anchors.centerIn: page
        text: "Tavrel"
        color: Theme.scheme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 48
        font.weight: 600
        font.letterSpacing: 1.5
        opacity: 0
        scale: 0.5
    }

    ParallelAnimation {
        id: intro
        NumberAnimation { target: name; property: "opacity"; from: 0; to: 1; duration: 1500; easing.type: Easing.InQuad }
        NumberAnimation { target: name; property: "scale"; from: 0.5; to: 1; duration: 1500; easing.type: Easing.OutElastic }
    }

    SplashController {
        id: controller
        organizations: root.organizations
        delay: root.delay
        onFinished: route => root.finished(route)
        onHomeExpected: {
            root.homeAhead = true
            root.prepareRequested()
        }
    }

    Component.onCompleted: {
        intro.start()
        controller.start()
    }
}
