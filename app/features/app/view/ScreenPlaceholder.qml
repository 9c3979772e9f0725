import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrel.Navigation
import Tavrel

// A screen that is not built yet: its name and the arguments it was opened with.
Rectangle {
    id: placeholder
    objectName: "screenPlaceholder"
    property string screenName
    property var routeArguments: ({})
    property bool showBack: Router.canPop
    color: Theme.style.scaffoldBackground

    function argumentText() {
        var lines = []
        for (var key in placeholder.routeArguments) {
            var value = placeholder.routeArguments[key]
            lines.push(key + ": " + (value === undefined || value === null ? "—" : JSON.stringify(value)))
        }
        return lines.join("\n")
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        spacing: 12

        Label {
            objectName: "placeholderTitle"
            Layout.alignment: Qt.AlignHCenter
            text: placeholder.screenName
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 22
            color: Theme.scheme.onSurface
        }
        Label {
            objectName: "placeholderArguments"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            visible: text.length > 0
            text: placeholder.argumentText()
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            font.family: Theme.fontFamily
            font.pixelSize: 14
            color: Theme.scheme.onSurfaceVariant
        }
        Button {
            objectName: "placeholderBack"
            Layout.alignment: Qt.AlignHCenter
            visible: placeholder.showBack
            text: "←"
            Accessible.name: qsTr("Back")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: Router.pop()
        }
    }
}
