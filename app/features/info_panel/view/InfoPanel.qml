import QtQuick
import Tavrel

// The right-hand info column: a rounded surface frame showing the view of the
// panel's status, built anew on every state (also one with the same status).
Rectangle {
    id: panel
    objectName: "infoPanel"
    property var infoPanelCubit: Holders.infoPanelCubit
    readonly property int status: infoPanelCubit ? infoPanelCubit.status : 0
    // How many times the view was built; every state builds it anew.
    property int builds: 0
    readonly property Item view: content.item
    signal closeRequested()

    radius: 12
    color: Theme.scheme.surface
    clip: true

    // The channel members of the panel's views, kept while the panel lives.
    ChannelMembersScope {
        id: members
    }

    function close() {
        if (infoPanelCubit)
            infoPanelCubit.closePanel()
        closeRequested()
    }
    function rebuild() {
        content.source = ""
        content.sourceComponent = undefined
        switch (infoPanelCubit ? infoPanelCubit.status : 0) {
        case 1: content.setSource("../../info/view/ChannelInfoPanel.qml", {membersCubit: members.cubit}); break
        case 2: content.sourceComponent = dmView; break
        case 3: content.sourceComponent = profileView; break
        default: content.sourceComponent = closedView
        }
        panel.builds += 1
    }

    Component.onCompleted: rebuild()
    Connections {
        target: panel.infoPanelCubit
        ignoreUnknownSignals: true
        // After the emitting call has returned: a view may close the panel from its own handler.
        function onStateChanged() { Qt.callLater(panel.rebuild) }
    }

    Loader {
        id: content
        anchors.fill: parent
        onLoaded: if (item.closeRequested) item.closeRequested.connect(panel.close)
    }

    Component {
        id: closedView
        // Empty, so a host can animate the frame's width to 0.
        Rectangle {
            objectName: "infoPanelEmpty"
            color: Theme.scheme.surface
        }
    }
    Component {
        id: dmView
        PrivateInfoPanel {}
    }
    Component {
        id: profileView
        Profile {}
    }
}
