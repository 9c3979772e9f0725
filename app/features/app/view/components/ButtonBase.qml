import QtQuick
import QtQuick.Templates as T
import Tavrel

// The shared body of the styled buttons: colours, shape, hover and press
// overlay, focus overlay and the click cursor (the arrow while disabled).
FocusScope {
    id: root
    property alias text: button.text
    property string iconName: ""
    property bool iconAtEnd: false
    // Elevated and filled buttons honour `pending`: no press action, a small spinner instead of the content.
    property bool pending: false
    property bool supportsPending: false
    property color pendingColor: "white"
    property real pendingSize: 20
    property color background: "transparent"
    property color foreground: Theme.scheme.primary
    property color borderColor: "transparent"
    property color disabledBackground: "transparent"
    property color disabledForeground: Theme.style.disabledContent
    property real radius: Theme.style.buttonRadius
    property real horizontalPadding: 24
    property real verticalPadding: 8
    property real minimumHeight: 40
    property bool shadow: false
    readonly property bool showsPending: supportsPending && pending
    readonly property alias hovered: button.hovered
    readonly property alias down: button.down
    readonly property alias button: button
    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    Accessible.ignored: true

    T.Button {
        id: button
        anchors.fill: parent
        focus: true
        enabled: !root.showsPending
        hoverEnabled: true
        font: Theme.type.labelLarge
        leftPadding: root.horizontalPadding
        rightPadding: root.horizontalPadding
        topPadding: root.verticalPadding
        bottomPadding: root.verticalPadding
        implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(root.minimumHeight, implicitContentHeight + topPadding + bottomPadding)
        Accessible.name: text
        onClicked: root.clicked()
        // Enter and Return press it too, as Space does.
        Keys.onReturnPressed: event => { if (!event.isAutoRepeat) root.clicked() }
        Keys.onEnterPressed: event => { if (!event.isAutoRepeat) root.clicked() }

        readonly property color contentColor: enabled ? root.foreground : root.disabledForeground

        contentItem: Item {
            implicitWidth: root.showsPending ? Math.max(root.pendingSize, content.implicitWidth) : content.implicitWidth
            implicitHeight: Math.max(20, content.implicitHeight)
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 8
                layoutDirection: root.iconAtEnd ? Qt.RightToLeft : Qt.LeftToRight
                visible: !root.showsPending
                SvgIcon {
                    visible: root.iconName !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.iconName
                    width: 18
                    height: 18
                    color: button.contentColor
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.text
                    textFormat: Text.PlainText
                    font: button.font
                    color: button.contentColor
                }
            }
            CircularProgress {
                objectName: "pendingIndicator"
                visible: root.showsPending
                anchors.centerIn: parent
                width: root.pendingSize
                height: root.pendingSize
                strokeWidth: 2.5
                color: root.pendingColor
            }
        }

        background: Item {
            implicitWidth: 64
            implicitHeight: root.minimumHeight
            Rectangle {
                visible: root.shadow && button.enabled
                anchors.fill: parent
                anchors.topMargin: 1
                anchors.bottomMargin: -1
                radius: root.radius
                color: "#000000"
                opacity: button.hovered ? 0.22 : 0.15
            }
            Rectangle {
                objectName: "buttonFill"
                anchors.fill: parent
                radius: root.radius
                color: button.enabled ? root.background : root.disabledBackground
                border.width: root.borderColor.a > 0 ? 1 : 0
                border.color: button.enabled ? root.borderColor : Theme.style.disabledContainer
            }
            Rectangle {
                anchors.fill: parent
                radius: root.radius
                color: root.foreground
                opacity: !button.enabled ? 0 : button.down ? 0.12 : (button.hovered || button.visualFocus) ? 0.08 : 0
                Behavior on opacity { NumberAnimation { duration: 90 } }
            }
            FocusRing {
                radius: root.radius + 3
                shown: button.visualFocus
            }
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
