import QtQuick
import Tavrel

// One service card: its icon, name, description and "Open".
Rectangle {
    id: root
    objectName: "serviceItem"
    property string name: ""
    property string description: ""
    property string serviceUrl: ""
    property string icon: ""
    // Loading placeholders: grey blocks instead of the texts and the icon.
    property bool skeleton: false
    signal openRequested()

    radius: 8
    color: Theme.cardColors.background
    Accessible.role: Accessible.Grouping
    Accessible.name: name

    // The placeholders' pulse.
    property real shimmer: 0.5
    SequentialAnimation on shimmer {
        running: root.skeleton && root.visible
        loops: Animation.Infinite
        NumberAnimation { to: 1; duration: 700; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 0.5; duration: 700; easing.type: Easing.InOutQuad }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            // Fallback while the icon loads, when it fails, and as the placeholder.
            Rectangle {
                id: fallback
                objectName: "serviceIconFallback"
                anchors.fill: parent
                visible: root.skeleton || picture.status !== Image.Ready
                radius: 8
                color: Theme.scheme.surface
                opacity: root.skeleton ? root.shimmer : 1
                SvgIcon {
                    visible: !root.skeleton
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    name: "interests"
                    color: Theme.iconColors.secondary
                }
            }
            // Drawn as it comes: a mask effect draws nothing where shaders are not available.
            Image {
                id: picture
                objectName: "serviceIcon"
                anchors.fill: parent
                visible: !root.skeleton && status === Image.Ready
                source: root.skeleton ? "" : root.icon
                sourceSize: Qt.size(128, 128)
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
        }

        Item {
            width: parent.width
            height: nameText.implicitHeight
            Text {
                id: nameText
                objectName: "serviceName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.name
                textFormat: Text.PlainText
                font: Theme.type.titleMedium
                color: Theme.scheme.onSurface
                elide: Text.ElideRight
                opacity: root.skeleton ? 0 : 1
            }
            Rectangle {
                visible: root.skeleton
                anchors.centerIn: parent
                width: parent.width * 0.5
                height: 14
                radius: 4
                color: Theme.style.disabledContainer
                opacity: root.shimmer
            }
        }
        Item {
            width: parent.width
            height: parent.height - 64 - nameText.implicitHeight - 40 - 24
            Text {
                objectName: "serviceDescription"
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                text: root.description
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                color: Theme.textColors.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                opacity: root.skeleton ? 0 : 1
            }
            Rectangle {
                visible: root.skeleton
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width * 0.8
                height: 12
                radius: 4
                color: Theme.style.disabledContainer
                opacity: root.shimmer
            }
        }
        OutlinedButton {
            objectName: "serviceOpen"
            width: parent.width
            height: 40
            text: t.korvaneServices.open
            iconName: "open_in_new"
            iconAtEnd: true
            onClicked: root.openRequested()
        }
    }
}
