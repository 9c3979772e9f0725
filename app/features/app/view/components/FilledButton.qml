import QtQuick
import Tavrel

// Primary fill with fully rounded ends; `pending` shows a spinner and ignores presses.
ButtonBase {
    supportsPending: true
    background: Theme.scheme.primary
    foreground: Theme.scheme.onPrimary
    disabledBackground: Theme.style.disabledContainer
    radius: height / 2
}
