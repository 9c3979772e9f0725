import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "ChannelMemberDetailsPage"
    property var userId
    property var fullName
    property var email
    routeArguments: ({userId: userId, fullName: fullName, email: email})
}
