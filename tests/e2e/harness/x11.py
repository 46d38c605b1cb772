"""Reading and driving the program's window through the X server, as the window manager and the
user see it."""

import re
import subprocess

from . import xlib
from .wait import wait_until


def _run(display, *args):
    result = subprocess.run(list(args), env=display.env(), capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else ""


def client_windows(display):
    """Top-level windows managed by the window manager (_NET_CLIENT_LIST), in mapping order."""
    out = _run(display, "xprop", "-root", "_NET_CLIENT_LIST")
    return [Window(display, int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", out)]


def windows_of(display, pid):
    return [w for w in client_windows(display) if w.pid() == pid]


def find_window(display, pid=None, title=None, timeout=20):
    """Polls until a managed window of process pid (by _NET_WM_PID) or with title appears."""
    def find():
        for w in client_windows(display):
            if pid is not None and w.pid() != pid:
                continue
            if title is not None and w.name() != title:
                continue
            return w
        return None
    return wait_until(find, timeout, what="a window of pid %s title %r" % (pid, title))


class Window:
    def __init__(self, display, wid):
        self.display = display
        self.id = wid

    def __repr__(self):
        return "Window(0x%x)" % self.id

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def _prop(self, name, fmt=None):
        args = ["xprop", "-id", str(self.id)]
        if fmt:
            args += ["-f", name, fmt]
        out = _run(self.display, *args, name)
        if "=" not in out:
            return None  # not set, or the window is gone
        return out.split("=", 1)[1].strip()

    def pid(self):
        value = self._prop("_NET_WM_PID", "32c")
        return int(value) if value and value.isdigit() else None

    def name_bytes(self):
        """_NET_WM_NAME exactly as stored on the server (None when unset)."""
        value = self._prop("_NET_WM_NAME", "8x")
        if value is None:
            return None
        return bytes(int(b, 16) for b in re.findall(r"0x[0-9a-f]+", value))

    def name(self):
        raw = self.name_bytes()
        return raw.decode("utf-8", "replace") if raw is not None else None

    def wm_class(self):
        """(instance, class) of WM_CLASS."""
        value = self._prop("WM_CLASS")
        return tuple(re.findall(r'"((?:[^"\\]|\\.)*)"', value or ""))

    def state(self):
        """The atoms of _NET_WM_STATE, e.g. {"_NET_WM_STATE_MAXIMIZED_VERT", ...}."""
        return set(re.findall(r"_NET_WM_STATE_\w+", self._prop("_NET_WM_STATE") or ""))

    def maximized(self):
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.state()

    def allowed_actions(self):
        """The atoms of _NET_WM_ALLOWED_ACTIONS that the window manager set, e.g.
        {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE", ...}."""
        return set(re.findall(r"_NET_WM_ACTION_\w+", self._prop("_NET_WM_ALLOWED_ACTIONS") or ""))

    def frame_extents(self):
        """(left, right, top, bottom) of the window manager's decorations, or None."""
        value = self._prop("_NET_FRAME_EXTENTS", "32c")
        numbers = [int(n) for n in re.findall(r"\d+", value or "")]
        return tuple(numbers) if len(numbers) == 4 else None

    def icons(self):
        """The images of _NET_WM_ICON as {(width, height): [ARGB pixel, ...]}."""
        value = self._prop("_NET_WM_ICON", "32c")
        numbers = [int(n) for n in re.findall(r"\d+", value or "")]
        icons, i = {}, 0
        while i + 2 <= len(numbers):
            w, h = numbers[i], numbers[i + 1]
            icons[(w, h)] = numbers[i + 2:i + 2 + w * h]
            i += 2 + w * h
        return icons

    def info(self):
        """xwininfo's fields ("Width", "Height", "Map State", ...) as strings."""
        out = _run(self.display, "xwininfo", "-id", str(self.id))
        return dict(m.groups() for m in re.finditer(r"^\s*([A-Za-z -]+):\s*(.*)$", out, re.M))

    def size(self):
        """The client (content) area, in pixels."""
        info = self.info()
        return (int(info["Width"]), int(info["Height"])) if "Width" in info else None

    def viewable(self):
        return self.info().get("Map State") == "IsViewable"

    def exists(self):
        return bool(self.info())

    def unmaximize(self):
        # _NET_WM_STATE, action 0 (remove), both axes, from a pager/user (source 2).
        xlib.send_client_message(self.display.name, self.id, "_NET_WM_STATE",
                                 [0, "_NET_WM_STATE_MAXIMIZED_VERT",
                                  "_NET_WM_STATE_MAXIMIZED_HORZ", 2])

    def maximize(self):
        xlib.send_client_message(self.display.name, self.id, "_NET_WM_STATE",
                                 [1, "_NET_WM_STATE_MAXIMIZED_VERT",
                                  "_NET_WM_STATE_MAXIMIZED_HORZ", 2])

    def resize(self, width, height):
        """Asks for a client size, as dragging the border would; the window manager applies the
        window's size hints."""
        _run(self.display, "xdotool", "windowsize", str(self.id), str(width), str(height))

    def close(self):
        """A polite close, like the title bar's close button: _NET_CLOSE_WINDOW makes the window
        manager send WM_DELETE_WINDOW to the program (nothing is destroyed by force)."""
        xlib.send_client_message(self.display.name, self.id, "_NET_CLOSE_WINDOW", [0, 2])

    def wait_until(self, condition, timeout=10, what="the window"):
        return wait_until(lambda: condition(self), timeout, what=what)
