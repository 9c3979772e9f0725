#!/usr/bin/env python3
"""Acts on another process's window as a person would, on its X server:
  type PID ROLE NAME TEXT [--enter] [--paste]
                                     focuses the first node of that role and name
                                     and types the text with the keyboard (XTest),
                                     then Return, or Ctrl+V;
  press PID ROLE NAME                presses the first node of that role and name.
The node is looked up over the accessibility bus. Exits with 0 once done, 1 with
a reason on stderr when the node does not show or does not take the input.
TAVREL_WAIT_SCALE (a whole number) lengthens its waits for a slower build."""

import ctypes
import os
import sys
import time

import pyatspi

X11 = ctypes.cdll.LoadLibrary("libX11.so.6")
XTST = ctypes.cdll.LoadLibrary("libXtst.so.6")
ULONG, VOIDP = ctypes.c_ulong, ctypes.c_void_p
X11.XOpenDisplay.restype = VOIDP
X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
X11.XDefaultRootWindow.restype = ULONG
X11.XDefaultRootWindow.argtypes = [VOIDP]
X11.XInternAtom.restype = ULONG
X11.XInternAtom.argtypes = [VOIDP, ctypes.c_char_p, ctypes.c_int]
X11.XQueryTree.argtypes = [VOIDP, ULONG, ctypes.POINTER(ULONG), ctypes.POINTER(ULONG),
                           ctypes.POINTER(ctypes.POINTER(ULONG)), ctypes.POINTER(ctypes.c_uint)]
X11.XGetWindowProperty.argtypes = [VOIDP, ULONG, ULONG, ctypes.c_long, ctypes.c_long, ctypes.c_int, ULONG,
                                   ctypes.POINTER(ULONG), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ULONG),
                                   ctypes.POINTER(ULONG), ctypes.POINTER(VOIDP)]
X11.XFree.argtypes = [VOIDP]
X11.XSetInputFocus.argtypes = [VOIDP, ULONG, ctypes.c_int, ULONG]
X11.XKeysymToKeycode.restype = ctypes.c_ubyte
X11.XKeysymToKeycode.argtypes = [VOIDP, ULONG]
X11.XkbKeycodeToKeysym.restype = ULONG
X11.XkbKeycodeToKeysym.argtypes = [VOIDP, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
X11.XSync.argtypes = [VOIDP, ctypes.c_int]
XTST.XTestFakeKeyEvent.argtypes = [VOIDP, ctypes.c_uint, ctypes.c_int, ULONG]

XA_CARDINAL, REVERT_TO_PARENT, SHIFT_L, CONTROL_L, RETURN = 6, 2, 0xFFE1, 0xFFE3, 0xFF0D
WAIT_SCALE = max(1, int(os.environ.get("TAVREL_WAIT_SCALE", "1") or "1"))


def windows_of(display, pid):
    """The top-level windows the process marked with its pid."""
    root = X11.XDefaultRootWindow(display)
    atom = X11.XInternAtom(display, b"_NET_WM_PID", 0)
    parent, children, count = ULONG(), ctypes.POINTER(ULONG)(), ctypes.c_uint()
    X11.XQueryTree(display, root, ctypes.byref(ULONG()), ctypes.byref(parent), ctypes.byref(children),
                   ctypes.byref(count))
    found = []
    for i in range(count.value):
        kind, size, items, after, data = ULONG(), ctypes.c_int(), ULONG(), ULONG(), VOIDP()
        if X11.XGetWindowProperty(display, children[i], atom, 0, 1, 0, XA_CARDINAL, ctypes.byref(kind),
                                  ctypes.byref(size), ctypes.byref(items), ctypes.byref(after),
                                  ctypes.byref(data)) != 0:
            continue
        if items.value == 1 and ctypes.cast(data, ctypes.POINTER(ULONG))[0] == pid:
            found.append(children[i])
        if data:
            X11.XFree(data)
    if children:
        X11.XFree(children)
    return found


def control_key(display, keysym):
    """The key with Control held."""
    control = X11.XKeysymToKeycode(display, CONTROL_L)
    XTST.XTestFakeKeyEvent(display, control, 1, 0)
    key(display, keysym)
    XTST.XTestFakeKeyEvent(display, control, 0, 0)
    X11.XSync(display, 0)


def key(display, keysym):
    code = X11.XKeysymToKeycode(display, keysym)
    if code == 0:
        raise SystemExit(f"no key for keysym {keysym:#x}")
    shift = X11.XkbKeycodeToKeysym(display, code, 0, 0) != keysym
    shift_code = X11.XKeysymToKeycode(display, SHIFT_L)
    if shift:
        XTST.XTestFakeKeyEvent(display, shift_code, 1, 0)
    XTST.XTestFakeKeyEvent(display, code, 1, 0)
    XTST.XTestFakeKeyEvent(display, code, 0, 0)
    if shift:
        XTST.XTestFakeKeyEvent(display, shift_code, 0, 0)
    X11.XSync(display, 0)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away meanwhile
            continue
    return None


def first(node, role, name):
    try:
        if node.getRoleName() == role and node.name == name:
            return node
        count = node.childCount
    except Exception:
        return None
    for index in range(count):
        try:
            found = first(node.getChildAtIndex(index), role, name)
        except Exception:
            found = None
        if found is not None:
            return found
    return None


def until(condition, seconds):
    deadline = time.monotonic() + seconds * WAIT_SCALE
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def text_of(node):
    try:
        return node.queryText().getText(0, -1) or ""
    except Exception:
        return ""


def main():
    command, pid, role, name = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    node = until(lambda: (lambda app: app and first(app, role, name))(application(pid)), 10)
    if not node:
        print(f"no {role} named '{name}' in process {pid}", file=sys.stderr)
        return 1
    if command == "press":
        node.queryAction().doAction(0)
        return 0

    text, enter, paste = sys.argv[5], "--enter" in sys.argv[6:], "--paste" in sys.argv[6:]
    display = X11.XOpenDisplay(None)
    if not display:
        print("no X display", file=sys.stderr)
        return 1
    # No window manager: the window takes the keyboard when the test gives it the input focus.
    windows = windows_of(display, pid)
    if not windows:
        print(f"no window of process {pid}", file=sys.stderr)
        return 1
    for window in windows:
        X11.XSetInputFocus(display, window, REVERT_TO_PARENT, 0)
    X11.XSync(display, 0)
    focused = lambda: node.queryComponent().grabFocus() and node.getState().contains(pyatspi.STATE_FOCUSED)
    if not until(focused, 5):
        print(f"'{name}' does not take the focus", file=sys.stderr)
        return 1
    before = text_of(node)
    for character in text:
        key(display, ord(character))
    # A password field shows its text masked: its length tells the keys arrived.
    if not until(lambda: len(text_of(node)) >= len(before) + len(text), 5):
        print(f"'{name}' holds '{text_of(node)}' after typing", file=sys.stderr)
        return 1
    if enter:
        key(display, RETURN)
    if paste:
        control_key(display, ord("v"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
