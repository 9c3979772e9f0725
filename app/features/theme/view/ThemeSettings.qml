import QtQuick
import Tavrel

// The page of the theme settings route.
ThemeSettingsView {
    property string screenName: "ThemeSettings"
    narrow: ScreenSize.isNarrow(Window.width > 0 ? Window.width : width)
}
