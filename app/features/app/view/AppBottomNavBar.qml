import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Navigation

// Not built yet: the narrow layout's bottom bar of the five branches.
Rectangle {
    id: bar
    property int currentIndex: 0
    signal branchSelected(int index)
    implicitHeight: 56
    color: "#ffffff"

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: [t.myActivity, t.messenger, t.calendar, t.email, "Profile"]
            TabButton {
                required property int index
                required property string modelData
                objectName: "bottomBarTab" + index
                Layout.fillWidth: true
                text: modelData
                checked: bar.currentIndex === index
                Accessible.name: modelData
                onClicked: bar.branchSelected(index)
            }
        }
    }
}
