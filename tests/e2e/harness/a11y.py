"""The accessible tree of a running program, read over its own session bus as a screen reader
reads it. Launch the program with env={"NO_AT_BRIDGE": None} so that it joins the bus."""

import json
import os
import subprocess
import sys

from .wait import wait_until

_DUMP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_dump.py")


def _run(program, *args):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "DBUS_SESSION_BUS_ADDRESS": program.env["DBUS_SESSION_BUS_ADDRESS"],
           "HOME": program.env["HOME"], "XDG_RUNTIME_DIR": program.env["XDG_RUNTIME_DIR"],
           # No DISPLAY: the address on the X root is that of the last program's bus.
           }
    out = subprocess.run(["/usr/bin/python3", _DUMP, str(program.pid), *args], env=env,
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError("reading the accessible tree failed: %s" % out.stderr)
    return json.loads(out.stdout)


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
    found = wait_until(lambda: _run(program), 30, what="the program on the accessibility bus")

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
