import QtQuick
import Tavrel

// The standard spinner, centred in the space it is given.
Item {
    implicitWidth: 36
    implicitHeight: 36
    CircularProgress {
        anchors.centerIn: parent
    }
}
