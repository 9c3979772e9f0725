import QtQuick
import QtQuick.Templates as T
import Tavrel

// One release: its version, its short version when that differs, and for the
// newest release the badge and "Recommended build".
T.ItemDelegate {
    id: control
    property string version: ""
    property string shortVersion: ""
    property bool showsShortVersion: false
    property bool isLatest: false

    implicitWidth: 320
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true
    // A Tab stop: Space, Enter and Return press it.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) control.clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) control.clicked() }
    Accessible.role: Accessible.ListItem
    Accessible.name: version
    Accessible.description: isLatest ? t.updateView.latest : ""

    contentItem: Column {
        spacing: 0
        Item {
            width: parent.width
            implicitHeight: Math.max(title.implicitHeight, badge.visible ? badge.implicitHeight : 0)
            height: implicitHeight
            Text {
                id: title
                objectName: "releaseVersion"
                anchors.left: parent.left
                anchors.right: badge.visible ? badge.left : parent.right
                anchors.rightMargin: badge.visible ? 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                text: control.version
                textFormat: Text.PlainText
                font.family: Theme.type.titleMedium.family
                font.pixelSize: Theme.type.titleMedium.pixelSize
                font.weight: control.isLatest ? Font.Bold : Font.Medium
                color: Theme.scheme.onSurface
                elide: Text.ElideRight
            }
            LatestBadge {
                id: badge
                objectName: "releaseLatestBadge"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: control.isLatest
                label: t.updateView.latest
            }
        }
        Text {
            objectName: "releaseShortVersion"
            width: parent.width
            visible: control.showsShortVersion
            text: control.shortVersion
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.scheme.onSurfaceVariant
            elide: Text.ElideRight
        }
        Row {
            objectName: "releaseRecommended"
            visible: control.isLatest
            topPadding: control.showsShortVersion ? 4 : 0
            spacing: 6
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                name: "workspace_premium"
                color: Theme.scheme.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: t.updateView.recommendedBuild
                font.family: Theme.type.bodySmall.family
                font.pixelSize: Theme.type.bodySmall.pixelSize
                font.weight: Font.DemiBold
                color: Theme.style.primaryText
            }
        }
    }

    background: Rectangle {
        radius: 8
        color: Theme.scheme.onSurface
        opacity: control.down ? 0.10 : control.hovered || control.visualFocus ? 0.05 : 0
        Behavior on opacity { NumberAnimation { duration: 90 } }
    }

    // Inside the row: the list clips at its edges.
    FocusRing {
        objectName: "releaseFocusRing"
        anchors.margins: 0
        shown: control.visualFocus
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
