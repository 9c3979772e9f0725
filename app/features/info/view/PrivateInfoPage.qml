import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation

// The direct-chat partner as the narrow "chat_info" page.
Rectangle {
    id: root
    objectName: "privateInfoPage"
    color: Theme.style.scaffoldBackground

    PrivateInfoModel {
        id: info
    }

    AppBarContainer {
        id: bar
        width: parent.width
        TavrelAppBar {
            width: parent.width
            radius: 0
            canGoBack: Router.canPop
            onBackRequested: Router.pop()
            Text {
                text: t.info.information
                font: Theme.type.titleLarge
                color: Theme.scheme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 16
            y: 16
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
                spacing: 8
                userId: info.userId
                email: info.email
                timezone: info.timezone
                jobTitle: info.jobTitle
                bossName: info.bossName
            }
        }
    }
}
