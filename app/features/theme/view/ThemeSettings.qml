import QtQuick
import Tavrel

// The page of the theme settings route.
ThemeSettingsView {
    property string screenName: "ThemeSettings"
}
