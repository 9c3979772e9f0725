import QtQuick
import QtQuick.Controls
import Tavrel
import Tavrel.Navigation
import "prepared_pages.js" as Prepared

// A StackView that mirrors one of the router's stacks: the root stack
// (branch -1) or a branch of the shell.
StackView {
    id: stack
    property int branch: -1
    // The transition of each page, bottom first: "platform", "fade" or "none".
    property var transitions: []
    property string transition: "platform"

    // The route's arguments and the holders the route gives its screen.
    function entries(pages) {
        var list = []
        for (var i = 0; i < pages.length; ++i) {
            var properties = Object.assign({}, pages[i].properties)
            var holders = pages[i].holders || {}
            for (var name in holders) properties[name] = Holders[holders[name]]
            var built = Prepared.take(pages[i].screen)
            if (built) built.StackView.removed.connect(Prepared.destroyer(built))
            list.push(built ? built : pages[i].screen, properties)
        }
        return list
    }

    // A screen asks for navigation through its signals: navigateRequested and
    // finished go to a location, pushRequested pushes a route by name,
    // backRequested pops. Each screen is connected once, when it first shows.
    property var wired: []
    function wire(item) {
        if (!item || stack.wired.indexOf(item) >= 0) return
        stack.wired = stack.wired.filter(function (w) { return w !== null && w !== undefined }).concat([item])
        if (item.navigateRequested) item.navigateRequested.connect(function (route) { Router.go(route) })
        if (item.finished) item.finished.connect(function (route) { Router.go(route) })
        if (item.pushRequested) item.pushRequested.connect(function (route) { Router.pushNamed(route) })
        if (item.backRequested) item.backRequested.connect(function () { Router.pop() })
        if (item.canGoBack !== undefined) item.canGoBack = Qt.binding(function () { return stack.depth > 1 || Router.canPop })
        if (item.prepareRequested) {
            item.prepareRequested.connect(stack.prepareHome)
            if (item.homeAhead) stack.prepareHome()
        }
    }

    // The home's screens, built hidden between frames while the splash shows.
    function prepareHome() {
        var screens = Router.homeScreens()
        for (var i = 0; i < screens.length; ++i)
            Prepared.prepare(Qt.createComponent(screens[i], Component.Asynchronous), screens[i], stack,
                             stack.width, stack.height)
    }
    onCurrentItemChanged: wire(currentItem)

    function apply(keep, added, operation) {
        var kept = stack.transitions.slice(0, keep)
        // A push or replace animates as the new top page says; a pop as the page that leaves.
        var top = added.length > 0 ? added[added.length - 1].transition
                                   : (stack.transitions.length > 0 ? stack.transitions[stack.transitions.length - 1] : "none")
        stack.transition = top
        var how = top === "none" || stack.depth === 0 ? StackView.Immediate : StackView.Transition
        var items = entries(added)
        if (keep === 0) {
            if (stack.depth === 0) { if (items.length > 0) stack.push(items, StackView.Immediate) }
            else if (items.length > 0) stack.replace(null, items, how)
            else stack.clear(how)
        } else if (keep < stack.depth) {
            if (items.length === 0) stack.pop(stack.get(keep - 1), how)
            else stack.replace(stack.get(keep), items, how)
        } else if (items.length > 0) {
            stack.push(items, how)
        }
        for (var i = 0; i < added.length; ++i) kept.push(added[i].transition)
        stack.transitions = kept
        // The route the prepared pages were for has come, or another one has.
        if (stack.branch < 0) Prepared.dropAll()
    }

    Component.onCompleted: {
        // The keys go into a page a key opened, and back to its opener when it goes.
        Accessibility.followPages(stack)
        apply(0, branch < 0 ? Router.rootPageList() : Router.branchPageList(branch), "replace")
    }

    Connections {
        target: Router
        enabled: stack.branch < 0
        function onRootStackChanged(keep, added, operation) { stack.apply(keep, added, operation) }
    }
    Connections {
        target: Router
        enabled: stack.branch >= 0
        function onBranchStackChanged(branch, keep, added, operation) {
            if (branch === stack.branch) stack.apply(keep, added, operation)
        }
    }

    // Fade: 300 ms on the in-out circular curve, both ways.
    readonly property int fadeDuration: 300
    pushEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: stack.fadeDuration; easing.type: Easing.InOutCirc }
        NumberAnimation { property: "scale"; from: stack.transition === "fade" ? 1 : 0.96; to: 1; duration: stack.fadeDuration; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: stack.transition === "fade" ? 1 : 0; duration: stack.fadeDuration; easing.type: Easing.InOutCirc }
    }
    popEnter: Transition {
        NumberAnimation { property: "opacity"; from: stack.transition === "fade" ? 1 : 0; to: 1; duration: stack.fadeDuration; easing.type: Easing.InOutCirc }
    }
    popExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: stack.fadeDuration; easing.type: Easing.InOutCirc }
        NumberAnimation { property: "scale"; from: 1; to: stack.transition === "fade" ? 1 : 0.96; duration: stack.fadeDuration; easing.type: Easing.OutCubic }
    }
    replaceEnter: pushEnter
    replaceExit: pushExit
}
