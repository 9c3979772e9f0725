import QtQuick
import QtQuick.Controls
import Tavrel.Navigation

// Not built yet: a plain busy indicator.
BusyIndicator {
    running: visible
    Accessible.name: qsTr("Loading")
}
