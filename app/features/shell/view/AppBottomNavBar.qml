import QtQuick
import Tavrel

// The narrow layout's bottom bar: four branch icons and the user's avatar.
Item {
    id: root
    objectName: "appBottomNavBar"
    property int currentIndex: 1
    property var profile
    signal branchTapped(int index)

    readonly property var _icons: ["home_s36", "chat_bubble_s36", "calendar_s36", "mail_s36"]
    readonly property var _titles: [t.myActivity, t.chats, t.calendar, t.email]

    height: 80

    Rectangle {
        // Top corners rounded; the lower ones hide under the bottom edge.
        anchors.fill: parent
        anchors.bottomMargin: -12
        radius: 12
        color: Theme.scheme.surface
    }

    Row {
        id: items
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        readonly property real gap: Math.max(0, (width - 5 * 56) / 4)
        spacing: gap

        Repeater {
            model: 5
            delegate: Item {
                id: item
                required property int index
                readonly property bool active: index === root.currentIndex
                objectName: "bottomBarItem_" + index
                width: 56
                height: 56
                Accessible.role: Accessible.PageTab
                Accessible.name: index < 4 ? root._titles[index] : (root.profile ? root.profile.fullName : "")
                Accessible.selected: active
                Accessible.onPressAction: root.branchTapped(index)
                // A Tab stop: Space, Enter and Return open the branch.
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        root.branchTapped(item.index)
                }

                Rectangle {
                    // The active item's faint background.
                    anchors.fill: parent
                    radius: 12
                    visible: item.active
                    readonly property color base: Theme.textColors.primary
                    color: Qt.rgba(base.r, base.g, base.b, 0.05)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    readonly property color base: Theme.scheme.onSurface
                    color: Qt.rgba(base.r, base.g, base.b, area.pressed ? 0.12 : area.containsMouse ? 0.06 : 0)
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
                SvgIcon {
                    objectName: "bottomBarIcon_" + item.index
                    visible: item.index < 4
                    anchors.centerIn: parent
                    name: item.index < 4 ? root._icons[item.index] : ""
                    width: 36
                    height: 36
                    // The active colour reads on the bar in both brightnesses.
                    color: item.active ? Theme.iconColors.active : Theme.iconColors.primary
                }
                UserAvatar {
                    visible: item.index === 4
                    anchors.centerIn: parent
                    size: 36
                    avatarUrl: root.profile ? root.profile.avatarUrl : ""
                }
                FocusRing {
                    objectName: "bottomBarFocusRing"
                    radius: 15
                    shown: item.activeFocus
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.branchTapped(item.index)
                }
            }
        }
    }
}
