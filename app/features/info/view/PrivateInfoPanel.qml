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

    Item {
        id: bar
        width: parent.width
        height: 56
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: t.info.information
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Medium
            color: Theme.scheme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            objectName: "privateInfoClose"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            toolTip: t.info.close
            onClicked: root.closeRequested()
        }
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
