.pragma library

// The one open message context menu of the application.
var entry = null

function close() {
    if (entry) {
        const open = entry
        entry = null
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
