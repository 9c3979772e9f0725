import QtQuick
import QtQuick.Controls
import Tavrel.Navigation

// A StackView that mirrors one of the router's stacks: the root stack
// (branch -1) or a branch of the shell.
StackView {
    id: stack
    property int branch: -1
    // The transition of each page, bottom first: "platform", "fade" or "none".
    property var transitions: []
    property string transition: "platform"

    function entries(pages) {
        var list = []
        for (var i = 0; i < pages.length; ++i) list.push(pages[i].screen, pages[i].properties)
        return list
    }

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
    }

    Component.onCompleted: apply(0, branch < 0 ? Router.rootPageList() : Router.branchPageList(branch), "replace")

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
