.pragma library

// The open topic menu of the chat list, shared by every topic row.
var topicMenu = null

function closeTopicMenu() {
    if (topicMenu) {
        const menu = topicMenu
        topicMenu = null
        menu.destroy()
    }
}

// Where a menu of `menuWidth` opens for a press at (x, y) in a root of w × h:
// downward when more than `roomBelow` remains below, else upward; the left
// edge kept 8 px inside.
function placement(x, y, w, h, menuWidth, roomBelow) {
    const down = h - y - 8 > roomBelow
    return {
        down: down,
        left: Math.max(8, Math.min(x, w - menuWidth - 8)),
        top: down ? y : undefined,
        bottom: down ? undefined : h - y
    }
}
