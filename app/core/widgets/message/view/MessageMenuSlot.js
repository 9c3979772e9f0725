.pragma library

// The one open message context menu of the application, and the row that opened it.
var entry = null
var owner = null

function close() {
    if (entry) {
        const open = entry
        entry = null
        owner = null
        // The keys go back now, not when the menu is finally deleted: a dialog
        // opened by the menu's action finds them where they were before it.
        if (open.giveFocusBack)
            open.giveFocusBack()
        open.destroy()
    }
}

function hold(menu, row) {
    entry = menu
    owner = row
}

// The row is going (its chat closed): its menu goes with it, also while it fades
// out, since the menu lives in the row's context and stops working without it.
function closeOwnedBy(row) {
    if (entry && owner === row)
        close()
}

function isOpen() {
    return entry !== null
}

function current() {
    return entry
}
