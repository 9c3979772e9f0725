import QtQuick
import QtQuick.Controls
import Tavrel

// The direct-chat partner inside the wide info panel.
Rectangle {
    id: root
    objectName: "privateInfoPanel"
    signal closeRequested()
    color: Theme.scheme.surface
    radius: 12

    PrivateInfoModel {
        id: info
    }

    PanelBar {
        id: bar
        width: parent.width
        title: t.info.information
        closeName: "privateInfoClose"
        onCloseRequested: root.closeRequested()
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 16
            width: parent.width - 32
            spacing: 12
            PrivateInfoHeader {
                width: parent.width
                model: info
            }
            PersonDetails {
                objectName: "privateInfoDetails"
                visible: info.hasUser
                width: parent.width
                spacing: 12
                userId: info.userId
                email: info.email
                timezone: info.timezone
                jobTitle: info.jobTitle
                bossName: info.bossName
            }
        }
    }
    AppProgressIndicator {
        objectName: "privateInfoProgress"
        visible: !info.hasUser && !info.isGroup
        anchors.centerIn: parent
    }
}
