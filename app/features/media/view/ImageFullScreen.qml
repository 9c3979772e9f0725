import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "ImageFullScreen"
    property var imageUrl
    property var bytes
    routeArguments: ({imageUrl: imageUrl, bytes: bytes})
}
