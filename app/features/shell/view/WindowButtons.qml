import QtQuick
import Tavrel

// Minimise, maximise and close, in the colours of the current scheme.
Row {
    id: root
    objectName: "windowButtons"

    readonly property color pressedPlain: Theme.scheme.primaryFixed
    property bool maximized: root.Window.window ? root.Window.window.visibility === Window.Maximized : false

    component CaptionButton: Item {
        id: button
        property color normalBackground: "transparent"
        property color hoveredBackground
        property color pressedBackground
        property color normalIcon
        property color hoveredIcon
        property color pressedIcon
        readonly property color iconColor: area.pressed ? pressedIcon : area.containsMouse ? hoveredIcon : normalIcon
        readonly property color backgroundColor: area.pressed ? pressedBackground
                                                              : area.containsMouse ? hoveredBackground : normalBackground
        default property alias glyph: glyphHolder.data
        signal clicked()

        width: 46
        height: root.height
        Accessible.role: Accessible.Button
        Accessible.onPressAction: clicked()

        Rectangle {
            anchors.fill: parent
            color: button.backgroundColor
        }
        Item {
            id: glyphHolder
            width: 10
            height: 10
            anchors.centerIn: parent
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }

    CaptionButton {
        id: minimizeButton
        objectName: "minimizeButton"
        Accessible.name: t.windowButtons.minimize
        hoveredBackground: Theme.scheme.onPrimary
        pressedBackground: root.pressedPlain
        normalIcon: Theme.scheme.primary
        hoveredIcon: Theme.scheme.primary
        pressedIcon: Theme.scheme.onPrimary
        onClicked: WindowFrame.minimize(root.Window.window)
        Rectangle { y: 5; width: 10; height: 1; color: minimizeButton.iconColor }
    }
    CaptionButton {
        id: maximizeButton
        objectName: "maximizeButton"
        Accessible.name: root.maximized ? t.windowButtons.restore : t.windowButtons.maximize
        hoveredBackground: Theme.scheme.onPrimary
        pressedBackground: root.pressedPlain
        normalIcon: Theme.scheme.primary
        hoveredIcon: Theme.scheme.primary
        pressedIcon: Theme.scheme.onPrimary
        onClicked: WindowFrame.toggleMaximize(root.Window.window)
        // Restore: a square with the edges of another behind it.
        Rectangle { visible: root.maximized; x: 2; y: 0; width: 8; height: 1; color: maximizeButton.iconColor }
        Rectangle { visible: root.maximized; x: 9; y: 0; width: 1; height: 8; color: maximizeButton.iconColor }
        Rectangle {
            y: root.maximized ? 2 : 0
            width: root.maximized ? 8 : 10
            height: root.maximized ? 8 : 10
            color: "transparent"
            border.width: 1; border.color: maximizeButton.iconColor
        }
    }
    CaptionButton {
        id: closeButton
        objectName: "closeButton"
        Accessible.name: t.windowButtons.close
        hoveredBackground: "#D32F2F"
        pressedBackground: "#B71C1C"
        normalIcon: Theme.scheme.primary
        hoveredIcon: Theme.scheme.onSurface
        pressedIcon: "#FFFFFF"
        onClicked: WindowFrame.close(root.Window.window)
        Rectangle {
            anchors.centerIn: parent; width: 13; height: 1; rotation: 45; antialiasing: true
            color: closeButton.iconColor
        }
        Rectangle {
            anchors.centerIn: parent; width: 13; height: 1; rotation: -45; antialiasing: true
            color: closeButton.iconColor
        }
    }
}
