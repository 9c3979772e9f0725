import QtQuick
import Tavrel.Navigation

// Not built yet: the 40-pixel window strip.
Rectangle {
    implicitHeight: 40
    color: "transparent"
}
