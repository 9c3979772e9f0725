import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    screenName: "UpdateForce"
}
