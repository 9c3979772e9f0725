.pragma library

// Pages built ahead of their route, a piece at a time between frames, and
// handed to the first stack that shows their screen. Shared by every stack.

// Screen URL -> { component, incubator, dropped }.
var pending = {}

// Builds `screen` under `parent`, hidden at `width` x `height`.
function prepare(component, screen, parent, width, height) {
    var key = String(screen)
    if (pending[key]) return
    var entry = { component: component, incubator: null, dropped: false }
    pending[key] = entry
    var begin = function () {
        if (entry.dropped || entry.component.status !== 1 /* Component.Ready */) return
        entry.incubator = entry.component.incubateObject(parent, { visible: false, width: width, height: height })
    }
    if (component.status === 1) begin()
    else component.statusChanged.connect(begin)
}

// The page built for `screen`, finished now if it is still being built; null when
// there is none or its component is not loaded yet.
function take(screen) {
    var key = String(screen)
    var entry = pending[key]
    if (!entry) return null
    delete pending[key]
    if (!entry.incubator) {
        entry.dropped = true
        return null
    }
    if (entry.incubator.status !== 1 /* Component.Ready */) entry.incubator.forceCompletion()
    var item = entry.incubator.object
    if (!item) return null
    // The stack sizes it from now on.
    item.width = undefined
    item.height = undefined
    return item
}

// A stack does not own a page it was handed: connect this to the page's
// StackView.removed, so the page goes when its stack lets it go.
// At shutdown the page may be gone before its stack says so.
function destroyer(item) {
    return function () {
        if (item && typeof item.destroy === "function") item.destroy()
    }
}

// Drops what no stack took.
function dropAll() {
    for (const key in pending) {
        const entry = pending[key]
        entry.dropped = true
        if (entry.incubator) {
            // Block-scoped: each handler below destroys its own page.
            const incubator = entry.incubator
            if (incubator.status === 1) {
                if (incubator.object) incubator.object.destroy()
            } else {
                incubator.onStatusChanged = function (status) {
                    if (status === 1 && incubator.object) incubator.object.destroy()
                }
            }
        }
    }
    pending = {}
}
