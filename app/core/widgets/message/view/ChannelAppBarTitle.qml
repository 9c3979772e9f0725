import QtQuick
import QtQuick.Window
import Tavrel
import Tavrel.Navigation

// The title of a channel conversation: on wide windows a row of name and topic
// over the member line; on narrow ones a column whose tap opens the channel's info.
Item {
    id: root
    objectName: "channelAppBarTitle"
    property string channelName
    // "" for none.
    property string topicName
    property int memberCount: 0
    // The current route's path parameters, handed to "channel-info".
    property var routeParams: ({})
    readonly property bool wide: ScreenSize.currentSize(Window.width > 0 ? Window.width : 1024) < 3
    readonly property string memberLine: t.channelTitle.members(memberCount)
    // What a screen reader hears of the header: the channel, then the topic.
    readonly property string spokenTitle: topicName === "" ? channelName : channelName + ", " + topicName

    implicitWidth: wide ? desktop.implicitWidth : mobile.implicitWidth
    implicitHeight: wide ? desktop.implicitHeight : mobile.implicitHeight

    // Wide: a tap or the keys on the title; the view toggles the info panel.
    signal tapped()

    function openInfo() {
        Router.pushNamed("channel-info", root.routeParams)
    }

    // A Tab stop: Enter or Space does what a tap does.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
        event.accepted = true
        if (event.isAutoRepeat) return
        if (root.wide) root.tapped()
        else root.openInfo()
    }
    FocusRing {
        objectName: "channelTitleFocusRing"
        shown: root.activeFocus
    }

    // Wide.
    Column {
        id: desktop
        objectName: "channelTitleDesktop"
        visible: root.wide
        width: parent.width
        Accessible.role: Accessible.Heading
        Accessible.name: root.spokenTitle
        Accessible.description: root.memberLine
        Row {
            spacing: 12
            Text {
                id: desktopChannel
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, desktop.width)
                elide: Text.ElideRight
                text: root.channelName
                textFormat: Text.PlainText
                font.family: Theme.type.labelLarge.family
                font.weight: Theme.type.labelLarge.weight
                font.pixelSize: 16
                color: Theme.textColors.primary
            }
            TopicTitle {
                anchors.verticalCenter: parent.verticalCenter
                topicName: root.topicName
                availableWidth: desktop.width - desktopChannel.width - 12
            }
        }
        Text {
            text: root.memberLine
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.textColors.tertiary
        }
    }

    // Narrow.
    Column {
        id: mobile
        objectName: "channelTitleMobile"
        visible: !root.wide
        width: parent.width
        Accessible.role: Accessible.Button
        Accessible.name: root.spokenTitle
        Accessible.onPressAction: root.openInfo()
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: root.channelName
            textFormat: Text.PlainText
            font.family: Theme.type.labelLarge.family
            font.weight: Theme.type.labelLarge.weight
            font.pixelSize: 14
            color: Theme.textColors.primary
        }
        TopicTitle {
            topicName: root.topicName
            availableWidth: mobile.width
        }
        Item { width: 1; height: 4 }
        Text {
            text: root.memberLine
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.textColors.tertiary
        }
        TapHandler { onTapped: root.openInfo() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
