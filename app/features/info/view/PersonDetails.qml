import QtQuick
import Tavrel

// Label-and-value rows of a person: id, e-mail, time zone, and team and manager
// where the profile has them.
Column {
    id: root
    property string userId: ""
    property string email: ""
    property string timezone: ""
    property string jobTitle: ""
    property string bossName: ""

    Repeater {
        model: [
            {name: "userIdTile", label: t.profilePersonalInfo.userId, icon: "alternate_email", value: root.userId},
            {name: "emailTile", label: t.profilePersonalInfo.email, icon: "mail", value: root.email},
            {name: "timeZoneTile", label: t.profilePersonalInfo.timeZone, icon: "schedule", value: root.timezone},
            {name: "teamPositionTile", label: t.profilePersonalInfo.teamPosition, icon: "business_center",
             value: root.jobTitle, optional: true},
            {name: "managerTile", label: t.profilePersonalInfo.manager, icon: "handshake", value: root.bossName,
             optional: true}
        ]
        ProfileInfoTile {
            required property var modelData
            objectName: modelData.name
            visible: !modelData.optional || String(modelData.value).trim() !== ""
            width: root.width
            label: modelData.label
            value: modelData.value
            leading: Item {
                width: 32
                height: 24
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    name: modelData.icon
                    color: Theme.iconColors.primary
                }
            }
        }
    }
}
