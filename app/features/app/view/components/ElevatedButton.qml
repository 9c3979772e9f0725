import QtQuick
import Tavrel

// Primary fill, 8-pixel corners, a soft shadow; `pending` shows a spinner and ignores presses.
ButtonBase {
    supportsPending: true
    background: Theme.style.elevatedBackground
    foreground: Theme.style.elevatedForeground
    disabledBackground: Theme.style.disabledContainer
    radius: Theme.style.buttonRadius
    shadow: true
}
