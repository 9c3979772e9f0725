import QtQuick
import Tavrel

// The channel and its members inside the wide info panel.
Rectangle {
    id: root
    objectName: "channelInfoPanel"
    signal closeRequested()
    color: Theme.scheme.surface
}
