import QtQuick
import Tavrel

// The right-hand info column: a rounded surface frame showing the view of the
// panel's status, built anew on every state (also one with the same status),
// except that the channel view stays while the status stays `channelInfo`: it
// follows the channel itself and keeps its nested page and its member list.
Rectangle {
    id: panel
    objectName: "infoPanel"
    property var infoPanelCubit: Holders.infoPanelCubit
    readonly property int status: infoPanelCubit ? infoPanelCubit.status : 0
    // How many times the view was built.
    property int builds: 0
    // The status whose view is shown; -1 before the first build.
    property int shownStatus: -1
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
    // What had the keys when the panel opened: they go back there when it closes.
    property Item opener: null
    function rebuild() {
        const next = infoPanelCubit ? infoPanelCubit.status : 0
        if (next === 1 && shownStatus === 1 && content.item)
            return
        const keys = Window.activeFocusItem
        // Asked before the view goes: its items leave the panel with it.
        const keysInside = Accessibility.holds(panel, keys)
        // Opened from closed, or another view asked for while it stays open (the profile over a
        // chat's information); a view that only follows the selected chat leaves the keys be.
        const asked = !infoPanelCubit || infoPanelCubit.asked
        const opening = next !== 0 && (shownStatus <= 0 || (asked && next !== shownStatus))
        shownStatus = next
        content.source = ""
        content.sourceComponent = undefined
        switch (next) {
        case 1: content.setSource("../../info/view/ChannelInfoPanel.qml", {membersCubit: members.cubit}); break
        case 2: content.sourceComponent = dmView; break
        case 3: content.sourceComponent = profileView; break
        default: content.sourceComponent = closedView
        }
        panel.builds += 1
        // Opened with the keys somewhere, the panel takes them (the opener gets them back at its
        // close); a new view in place of the one that had them takes them too. Closed with them
        // inside, it gives them back.
        if (next !== 0 && panel.visible && (keysInside || (opening && keys))) {
            if (!keysInside) panel.opener = keys
            Accessibility.enterScope(content.item)
        } else if (next === 0) {
            const back = panel.opener
            panel.opener = null
            if (back && (!keys || keysInside)) Accessibility.passKeys(back)
        } else if (!panel.visible) {
            // Hidden behind the other panel of the window: what opened it is that panel's now.
            panel.opener = null
        }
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
