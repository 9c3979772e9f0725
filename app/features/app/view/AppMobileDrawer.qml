import QtQuick
import QtQuick.Controls
import Tavrel.Navigation

// Not built yet: the narrow layout's drawer.
Drawer {
    width: 304
    background: Rectangle { color: "#ffffff" }
}
