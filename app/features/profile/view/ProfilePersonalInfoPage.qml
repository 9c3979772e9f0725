import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "ProfilePersonalInfoPage"
    property var hasBackAction
    property var hasCloseAction
    routeArguments: ({hasBackAction: hasBackAction, hasCloseAction: hasCloseAction})
}
