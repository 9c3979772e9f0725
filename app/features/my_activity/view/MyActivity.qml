import QtQuick
import QtQuick.Layouts
import Tavrel

// The first branch of the narrow shell: my activity as a page of its own.
Rectangle {
    id: root
    objectName: "myActivity"
    property string screenName: "MyActivity"
    color: Theme.style.scaffoldBackground

    MyActivityState {
        id: activityState
        windowWidth: root.Window.width > 0 ? root.Window.width : root.width
        inList: true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            TapEffectIcon {
                objectName: "myActivityMenu"
                implicitWidth: 56
                implicitHeight: 56
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 56
                height: 56
                accessibleName: t.messengerView.openMenu
                onTapped: {
                    const scaffold = root.findScaffold()
                    if (scaffold) scaffold.openDrawer()
                }
                SvgIcon {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    name: "menu"
                    color: Theme.scheme.primary
                }
            }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 72
                anchors.verticalCenter: parent.verticalCenter
                text: t.myActivity
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Theme.type.labelLarge.weight
                color: Theme.scheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        MyActivityItems {
            Layout.fillWidth: true
            Layout.fillHeight: true
            activity: activityState
        }
    }

    // The navigation shell around this page owns the drawer.
    function findScaffold() {
        for (let p = root.parent; p; p = p.parent) {
            if (p.openDrawer !== undefined) return p
        }
        return null
    }
}
