#!/usr/bin/env python3
"""Prints what a screen reader reads of one process over the accessibility bus:
one line per node, "depth<TAB>role<TAB>name<TAB>description<TAB>text<TAB>states", depth first
(states: the node's state names, comma-separated)."""

import sys

import pyatspi


def walk(node, depth, out, budget):
    if node is None or budget[0] <= 0 or depth > 60:
        return
    budget[0] -= 1
    try:
        role = node.getRoleName()
        name = node.name or ""
        description = node.description or ""
    except Exception:  # a node that went away meanwhile
        return
    try:
        text = node.queryText().getText(0, -1) or ""
    except Exception:  # no Text interface
        text = ""
    try:
        states = ",".join(sorted(pyatspi.stateToString(s) for s in node.getState().getStates()))
    except Exception:
        states = ""
    clean = lambda s: s.replace("\t", " ").replace("\n", " ")
    out.append(f"{depth}\t{role}\t{clean(name)}\t{clean(description)}\t{clean(text)}\t{states}")
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        walk(child, depth + 1, out, budget)


def main():
    pid = int(sys.argv[1])
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        out = []
        if "--no-cache" in sys.argv:
            app.set_cache_mask(pyatspi.Atspi.Cache.NONE)
            app.clear_cache()
        walk(app, 0, out, [4000])
        print("\n".join(out))
        return 0
    print(f"no application of process {pid} on the accessibility bus", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
