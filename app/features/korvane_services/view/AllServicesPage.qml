import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Navigation

// The service catalogue under an app bar.
Page {
    id: page
    objectName: "allServicesPage"
    background: Rectangle { color: "#f4f5f8" }
    header: ToolBar {
        background: Rectangle { color: "#ffffff" }
        RowLayout {
            anchors.fill: parent
            spacing: 8
            ToolButton {
                objectName: "allServicesBack"
                text: "←"
                visible: Router.canPop
                Accessible.name: qsTr("Back")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: Router.pop()
            }
            Label {
                Layout.fillWidth: true
                text: t.korvaneServices.title
                font.pixelSize: 22
                color: "#1f2533"
                elide: Text.ElideRight
            }
        }
    }
    KorvaneServices {
        anchors.fill: parent
    }
}
