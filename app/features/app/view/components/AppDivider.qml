import QtQuick
import Tavrel

// A one-pixel rule, horizontal unless `vertical`.
Rectangle {
    property bool vertical: false
    implicitWidth: vertical ? 1 : 100
    implicitHeight: vertical ? 100 : 1
    color: Theme.style.divider
}
