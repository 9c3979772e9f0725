import QtQuick

// Nothing to show: a box of zero size.
Item {
    objectName: "emptyBox"
    implicitWidth: 0
    implicitHeight: 0
}
