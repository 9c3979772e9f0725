import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "AuthorizedVideoFullScreenPage"
    property var fileUrl
    routeArguments: ({fileUrl: fileUrl})
}
