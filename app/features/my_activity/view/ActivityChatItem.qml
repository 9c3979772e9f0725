import QtQuick
import Tavrel

// One entry of my activity: the section's mark, its title and its counter.
Rectangle {
    id: root
    property string title: ""
    // An icon name; drawn white in a 30 px circle of `markColor`.
    property string icon: ""
    property color markColor: "transparent"
    property int count: 0
    property bool isCountMuted: false
    // Its page is the one shown.
    property bool selected: false
    signal tapped()

    implicitHeight: row.implicitHeight + 16
    radius: 8
    color: selected ? Theme.cardColors.selectedBackground : Theme.cardColors.background
    Behavior on color { ColorAnimation { duration: 200 } }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: count > 0 ? title + ", " + badge.label : title
    Accessible.onPressAction: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onSpacePressed: root.tapped()

    Rectangle {
        // Ink of the press and the keyboard focus.
        anchors.fill: parent
        radius: 8
        color: Theme.scheme.onSurface
        opacity: area.pressed ? 0.1 : root.activeFocus || area.containsMouse ? 0.06 : 0
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Rectangle {
            objectName: "activityMark"
            width: 30
            height: 30
            radius: 15
            color: root.markColor
            SvgIcon {
                anchors.fill: parent
                anchors.margins: 3
                name: root.icon
                color: "white"
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - 30 - 12 - 16 - badge.width - 8
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.type.bodyMedium.pixelSize
            font.weight: Font.Medium
            color: Theme.textColors.primary
        }
    }
    UnreadBadge {
        id: badge
        objectName: "activityBadge"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        count: root.count
        muted: root.isCountMuted
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
    // Inside the row: the list around it clips.
    FocusRing {
        objectName: "activityEntryFocusRing"
        anchors.margins: 0
        shown: root.activeFocus
    }
}
