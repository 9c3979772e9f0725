import QtQuick
import Tavrel

// Primary text without a fill.
ButtonBase {
    foreground: Theme.style.primaryText
    radius: Theme.style.textButtonRadius
    horizontalPadding: 12
}
