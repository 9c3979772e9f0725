.pragma library

// The one open message context menu of the application.
var entry = null

function close() {
    if (entry) {
        const open = entry
        entry = null
        // The keys go back now, not when the menu is finally deleted: a dialog
        // opened by the menu's action finds them where they were before it.
        if (open.giveFocusBack)
            open.giveFocusBack()
        open.destroy()
    }
}

function hold(menu) {
    entry = menu
}

function isOpen() {
    return entry !== null
}

function current() {
    return entry
}
