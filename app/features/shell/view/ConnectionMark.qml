import QtQuick
import Tavrel

// A small dot on an organization's tile while its connection is retrying, has
// no network, failed or is signed out; `text` says which.
Rectangle {
    id: root
    // "", "connecting", "offline", "refused", "noAnswer", "failed" or "signedOut".
    property string connectionState
    property string connectionError
    // The colour around the dot, to part it from the tile.
    property color ringColor: Theme.scheme.surface
    readonly property bool isProblem: connectionState === "failed" || connectionState === "signedOut"
    readonly property string text: {
        switch (connectionState) {
        case "connecting": return t.organizations.connection.connecting
        case "offline": return t.organizations.connection.waitingForNetwork
        case "refused": return t.organizations.connection.refused
        case "noAnswer": return t.auth.linkUnreachable
        case "failed": return t.organizations.connection.notConnected(connectionError)
        case "signedOut": return t.organizations.connection.signedOut
        default: return ""
        }
    }

    visible: connectionState !== ""
    width: 12
    height: 12
    radius: 6
    // The dark scheme's error tone is a pale pink meant for text; on a 12 px dot
    // it reads as no colour at all, so the dot takes that hue at full strength.
    readonly property color problemColor: Theme.dark
        ? Qt.hsla(Theme.scheme.error.hslHue, 1, 0.6, 1)
        : Theme.scheme.error
    color: isProblem ? problemColor : Theme.iconColors.secondary
    border.width: 2
    border.color: ringColor
}
