import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "InfoPage"
    property var isChannel
    routeArguments: ({isChannel: isChannel})
}
