import QtQuick
import Tavrel
import Tavrel.Navigation

// The "/all-services" page: "All services" over the catalogue.
Rectangle {
    id: page
    objectName: "allServicesPage"
    color: Theme.style.scaffoldBackground

    TavrelAppBar {
        id: bar
        width: parent.width
        color: page.color
        canGoBack: Router.canPop
        onBackRequested: Router.pop()
        Text {
            text: t.korvaneServices.title
            font: Theme.type.titleLarge
            color: Theme.scheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    KorvaneServices {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
