"""Run as a program with the bus of the program under test: answers, as JSON, with the accessible
tree that assistive tools read of the application with the given process id, or null. Web content
(documents) is left out: its tree belongs to the page, not to the shell."""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

SKIPPED = {"document web", "document frame", "embedded"}


def node(accessible, depth):
    states = accessible.get_state_set()
    role = accessible.get_role_name()
    actions = []
    try:
        action = accessible.get_action_iface()
        if action is not None:
            actions = [action.get_action_name(i) for i in range(action.get_n_actions())]
    except Exception:
        pass
    d = {"name": accessible.get_name() or "", "role": role,
         "showing": states.contains(Atspi.StateType.SHOWING),
         "visible": states.contains(Atspi.StateType.VISIBLE),
         "focusable": states.contains(Atspi.StateType.FOCUSABLE),
         "actions": actions, "children": []}
    if role not in SKIPPED and depth < 40:
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            try:
                d["children"].append(node(child, depth + 1) if child is not None else None)
            except gi.repository.GLib.GError:
                # A web process's own accessibles, on a bus name the shell's bus cannot reach.
                d["children"].append(None)
    return d


def find(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def main():
    """One request a line on stdin: "tree", or a path of child indices ("0/3/1") to a node whose
    first action is done (a click); one JSON answer a line on stdout."""
    pid = int(sys.argv[1])
    for line in sys.stdin:
        request = line.strip()
        app = find(pid)
        if app is None:
            answer = None
        elif request == "tree":
            answer = node(app, 0)
        else:
            target = app
            for index in request.split("/"):
                target = target.get_child_at_index(int(index))
            answer = bool(target.get_action_iface().do_action(0))
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


main()
