.pragma library

// The one open attach menu of the application.
var entry = null

function close() {
    if (entry) {
        const open = entry
        entry = null
        if (open.giveFocusBack)
            open.giveFocusBack()
        open.destroy()
    }
}

// A menu that finished closing by itself.
function release(menu) {
    if (entry === menu)
        entry = null
    menu.destroy()
}

function hold(menu) {
    entry = menu
}

function isOpen() {
    return entry !== null
}
