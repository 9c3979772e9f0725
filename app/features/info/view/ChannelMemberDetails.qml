import QtQuick
import QtQuick.Controls
import Tavrel

// A member's avatar, name and green presence above the personal information;
// a spinner while the member is looked up, the error with a retry when that failed.
Item {
    id: root
    required property MemberDetailsModel details

    Flickable {
        anchors.fill: parent
        visible: root.details.hasUser
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 0
            Row {
                width: parent.width
                spacing: 12
                UserAvatar {
                    id: avatar
                    size: 56
                    avatarUrl: root.details.avatarUrl
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - avatar.width - 12
                    spacing: 4
                    Text {
                        objectName: "memberDetailsName"
                        width: parent.width
                        text: root.details.fullName
                        textFormat: Text.PlainText
                        font: Theme.type.titleMedium
                        color: Theme.scheme.onSurface
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "memberDetailsPresence"
                        width: parent.width
                        visible: text !== ""
                        text: root.details.presenceText
                        textFormat: Text.PlainText
                        font: Theme.type.bodyMedium
                        color: Theme.style.onlineText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            Item { width: 1; height: 20 }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.style.divider
                opacity: 0.1
            }
            Item { width: 1; height: 12 }
            PersonDetails {
                objectName: "memberDetailsRows"
                width: parent.width
                spacing: 12
                userId: root.details.userIdText
                email: root.details.email
                timezone: root.details.timezone
                jobTitle: root.details.jobTitle
                bossName: root.details.bossName
            }
        }
    }
    AppProgressIndicator {
        objectName: "memberDetailsProgress"
        anchors.centerIn: parent
        visible: root.details.isLoading
    }
    Column {
        objectName: "memberDetailsError"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 8
        visible: !root.details.hasUser && !root.details.isLoading && root.details.errorText !== ""
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.details.errorText
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.scheme.error
        }
        TextButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: t.info.retry
            onClicked: root.details.retry()
        }
    }
}
