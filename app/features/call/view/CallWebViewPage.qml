import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "CallWebViewPage"
    property var callUrl
    routeArguments: ({callUrl: callUrl})
}
