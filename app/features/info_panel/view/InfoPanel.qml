import QtQuick
import "../../app/view"

// Not built yet.
ScreenPlaceholder {
    id: panel
    screenName: "InfoPanel"
    showBack: false
    signal closeRequested()
}
