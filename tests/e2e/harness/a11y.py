"""The accessible tree of a running program, read over its own session bus as a screen reader
reads it. Launch the program with env={"NO_AT_BRIDGE": None} so that it joins the bus."""

import json
import os
import subprocess

from .wait import wait_until

_DUMP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_dump.py")


def _run(program, request):
    """The reader's answer to `request`; one reader per program, started at its first request
    and ended with the program."""
    reader = getattr(program, "_a11y_reader", None)
    if reader is None or reader.poll() is not None:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "DBUS_SESSION_BUS_ADDRESS": program.env["DBUS_SESSION_BUS_ADDRESS"],
               "HOME": program.env["HOME"], "XDG_RUNTIME_DIR": program.env["XDG_RUNTIME_DIR"],
               # No DISPLAY: the address on the X root is that of the last program's bus.
               }
        reader = subprocess.Popen(["/usr/bin/python3", _DUMP, str(program.pid)], env=env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        program._a11y_reader = reader
        program.helpers.append(reader)
    reader.stdin.write(request + "\n")
    reader.stdin.flush()
    line = reader.stdout.readline()
    if not line:
        raise AssertionError("reading the accessible tree failed: %s" % reader.stderr.read())
    return json.loads(line)


def enable(display):
    """The environment of a launch that joins an accessibility bus of its own. The bus of an
    earlier launch on the same display left its address on the root window, where the toolkit
    looks first: it is taken away."""
    subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"], env=display.env(),
                   capture_output=True)
    return {"NO_AT_BRIDGE": None}


def tree(program):
    """The application's accessible tree (dicts with name, role, showing, visible, focusable,
    actions, children), once the program has joined the bus; the path of each node is kept as
    "path" (child indices from the application)."""
    found = wait_until(lambda: _run(program, "tree"), 30,
                       what="the program on the accessibility bus")

    def mark(node, path):
        node["path"] = path
        for i, child in enumerate(node["children"]):
            if child is not None:
                mark(child, path + [i])
        node["children"] = [c for c in node["children"] if c is not None]
    mark(found, [])
    return found


def nodes(root):
    """Every node of the tree, depth first."""
    yield root
    for child in root["children"]:
        yield from nodes(child)


def do_action(program, node):
    """Does the node's first action, as a screen reader's user does (a menu item's click)."""
    _run(program, "/".join(str(i) for i in node["path"]))
