import QtQuick
import Tavrel

// Primary text without a fill.
ButtonBase {
    foreground: Theme.scheme.primary
    radius: Theme.style.textButtonRadius
    horizontalPadding: 12
}
