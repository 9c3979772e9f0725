import QtQuick
import Tavrel

// A light primary tint inside a primary outline.
ButtonBase {
    background: Theme.style.outlinedBackground
    foreground: Theme.style.outlinedForeground
    borderColor: Theme.style.outlinedBorder
    radius: Theme.style.buttonRadius
    horizontalPadding: Theme.style.outlinedPaddingHorizontal
    verticalPadding: Theme.style.outlinedPaddingVertical
}
