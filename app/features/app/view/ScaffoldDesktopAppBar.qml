import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Navigation

// Not built yet: the wide layout's top bar with the branch tabs.
Rectangle {
    id: bar
    property int currentIndex: 0
    signal branchSelected(int index)
    implicitHeight: 56
    color: "#ffffff"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 40 - 24
        spacing: 8
        Repeater {
            model: [t.myActivity, t.messenger, t.calendar, t.email, "Profile"]
            TabButton {
                required property int index
                required property string modelData
                objectName: "topBarTab" + index
                text: modelData
                checked: bar.currentIndex === index
                Accessible.name: modelData
                onClicked: bar.branchSelected(index)
            }
        }
        Item { Layout.fillWidth: true }
    }
}
