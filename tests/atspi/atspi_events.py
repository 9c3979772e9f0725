#!/usr/bin/env python3
"""Prints the events one process sends over the accessibility bus, one a line:
"type<TAB>role<TAB>name<TAB>text it carries". Prints "ready" once listening and
ends when a push button of that process named by the second argument takes the
focus."""

import sys

import pyatspi


def main():
    pid, last = int(sys.argv[1]), sys.argv[2]
    clean = lambda s: s.replace("\t", " ").replace("\n", " ")

    def on_event(event):
        try:
            if event.source.get_process_id() != pid:
                return
            role = event.source.getRoleName()
            name = event.source.name or ""
        except Exception:  # a source that went away meanwhile
            return
        data = event.any_data if isinstance(event.any_data, str) else ""
        print(f"{event.type}\t{role}\t{clean(name)}\t{clean(data)}", flush=True)
        if event.type.startswith("focus") and role == "push button" and name == last:
            pyatspi.Registry.stop()

    # Focus last: a process that sends focus events has taken in the others too.
    pyatspi.Registry.registerEventListener(
        on_event, "object:text-changed", "object:property-change", "object:state-changed", "focus:")
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
