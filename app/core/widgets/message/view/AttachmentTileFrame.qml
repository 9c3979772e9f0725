import QtQuick
import Tavrel

// The frame of the composer's attachment tiles.
Rectangle {
    radius: 12
    color: Theme.scheme.surfaceContainerHighest
    border.width: 1
    border.color: Theme.style.divider
}
